#include "base/random_bytes.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <string>

namespace vantor {

namespace {

// The reason OpenSSL recorded for the failure, emptying its error queue.
std::string openSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  const char *reason = code == 0 ? nullptr : ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown reason";
}

} // namespace

Status randomBytes(std::span<unsigned char> out) {
  // RAND_bytes takes an int count; larger requests are drawn in pieces.
  while (!out.empty()) {
    const std::size_t piece = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(piece)) != 1) {
      return failf("no random bytes from the system: {}", openSslReason());
    }
    out = out.subspan(piece);
  }
  return {};
}

} // namespace vantor
