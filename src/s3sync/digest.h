// The digests the datastore needs: SHA-256 and HMAC-SHA-256 for request signing, MD5 of a local
// file for comparing it with an object's ETag.
#pragma once

#include "base/error.h"

#include <string>
#include <string_view>

namespace vantor::s3sync {

// The lowercase hexadecimal SHA-256 of `data`; empty in the unlikely case the digest fails.
std::string sha256Hex(std::string_view data);

// The raw 32-byte HMAC-SHA-256 of `data` under `key`.
std::string hmacSha256(std::string_view key, std::string_view data);

// The MD5 of the file's whole content as 32 lowercase hexadecimal digits. Errors: "open %s:
// <reason>", "read %s: <reason>".
Result<std::string> md5File(const std::string &path);

} // namespace vantor::s3sync
