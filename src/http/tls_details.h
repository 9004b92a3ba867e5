// What a TLS connection was: its protocol version and when the server's certificate expires,
// read from libcurl's connection report for `vantor doctor`.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::http {

struct TlsDetails {
  // "TLSv1.3"; empty when the TLS library did not say.
  std::string protocol;
  // The end of the server certificate's validity, when the TLS library reported it.
  std::optional<std::chrono::system_clock::time_point> certificateExpiry;
};

namespace detail {

// The protocol of libcurl's "SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384" line, or
// nothing for any other line.
std::optional<std::string> tlsProtocolOf(std::string_view connectionText);

// The time of a certificate field "Expire date:Dec 20 08:55:34 2026 GMT" (as libcurl lists the
// certificate chain), or nothing for another field or an unreadable date.
std::optional<std::chrono::system_clock::time_point> certificateExpiryOf(std::string_view field);

} // namespace detail

} // namespace vantor::http
