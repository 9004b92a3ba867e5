// How a file too large for one PUT is cut into the parts of a multipart upload.
#pragma once

#include <cstdint>

namespace vantor::s3sync {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
// The largest object one PUT may carry; larger files go up in parts.
inline constexpr std::uint64_t kMaxSinglePutBytes = 5 * 1024 * kMiB;
// The smallest part this client sends (the last part may be shorter).
inline constexpr std::uint64_t kMinPartBytes = 64 * kMiB;
// The most parts one multipart upload may have.
inline constexpr std::uint64_t kMaxParts = 10'000;

// Parts of `partSize` bytes each, the last one holding the rest.
struct PartPlan {
  std::uint64_t fileSize = 0;
  std::uint64_t partSize = 0;
  std::uint64_t count = 0;

  // Byte offset and length of part `number` (1-based, as S3 numbers them).
  std::uint64_t offset(std::uint64_t number) const { return (number - 1) * partSize; }
  std::uint64_t length(std::uint64_t number) const;
};

// Parts of at least `minPartBytes`, grown to a whole number of MiB when that is needed for
// kMaxParts parts to cover `fileSize`. A file has at least one part.
PartPlan planParts(std::uint64_t fileSize, std::uint64_t minPartBytes = kMinPartBytes);

} // namespace vantor::s3sync
