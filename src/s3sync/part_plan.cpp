/*
 * Chooses the part size and count for a file, and clips the last part's length to the end of the
 * file.
 */
#include "s3sync/part_plan.h"

#include <algorithm>

namespace vantor::s3sync {

namespace {

// Rounds up without computing a + b - 1, which could overflow.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

} // namespace

std::uint64_t PartPlan::length(std::uint64_t number) const {
  if (number == 0 || number > count) return 0;
  return std::min(partSize, fileSize - offset(number));
}

PartPlan planParts(std::uint64_t fileSize, std::uint64_t minPartBytes) {
  // A 1 TiB file needs about 104.86 MiB per part, so spread becomes 105 MiB and count 9987.
  const std::uint64_t spread = ceilDiv(ceilDiv(fileSize, kMaxParts), kMiB) * kMiB;
  PartPlan plan;
  plan.fileSize = fileSize;
  plan.partSize = std::max(minPartBytes, spread);
  // An empty file still gets one part, of length 0.
  plan.count = std::max<std::uint64_t>(1, ceilDiv(fileSize, plan.partSize));
  return plan;
}

} // namespace vantor::s3sync
