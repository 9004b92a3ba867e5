// The digests the datastore needs: SHA-256 and HMAC-SHA-256 for request signing, MD5 of a local
// file for comparing it with an object's ETag.
#pragma once

#include "base/error.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::s3sync {

// The lowercase hexadecimal SHA-256 of `data`; empty in the unlikely case the digest fails.
std::string sha256Hex(std::string_view data);

// The raw 32-byte HMAC-SHA-256 of `data` under `key`.
std::string hmacSha256(std::string_view key, std::string_view data);

class LocalFile;

// An MD5 digest in the two forms S3 uses: hexadecimal in ETags, base64 in Content-MD5.
struct Md5 {
  std::array<unsigned char, 16> bytes{};
  std::string hex() const;
  std::string base64() const;
  bool operator==(const Md5 &) const = default;
};

// The MD5 of `length` bytes of the open file from `offset`, read without moving the file's
// offset. Errors: "read %s: <reason>", "read %s: the file ended before its announced size".
Result<Md5> md5Range(const LocalFile &file, std::uint64_t offset, std::uint64_t length);

// The MD5 of the file's whole content. Errors: "open %s: <reason>", "read %s: <reason>".
Result<Md5> md5File(const std::string &path);

} // namespace vantor::s3sync
