// API tokens minted offline by platform operators: the token itself, and the hash the server
// keeps to authenticate it (the token is never stored).
#pragma once

#include "base/error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::auth {

// Every minted token starts with this prefix, so a leaked one is easy to recognise and scan for.
inline constexpr std::string_view kTokenPrefix = "vapi_";

// Random bytes behind a token: 256 bits.
inline constexpr std::size_t kTokenBytes = 32;

// The prefix followed by kTokenBytes from the operating system's cryptographically secure
// random source, in unpadded URL-safe Base64 (43 characters).
Result<std::string> GenerateToken();

// The SHA-256 digest of the token's bytes as 64 lower-case hexadecimal digits.
Result<std::string> HashToken(std::string_view token);

// Unpadded URL-safe Base64 ('-' and '_' in place of '+' and '/').
std::string base64URL(std::string_view bytes);

} // namespace vantor::auth
