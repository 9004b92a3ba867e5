/*
 * Parses two kinds of text reported by libcurl, a connection message and a certificate field. Both
 * functions check a fixed prefix first and return nothing on a mismatch, so callers can pass every
 * line through them.
 */
#include "http/tls_details.h"

#include "base/text.h"

#include <cctype>
#include <ctime>

namespace vantor::http::detail {

std::optional<std::string> tlsProtocolOf(std::string_view connectionText) {
  constexpr std::string_view kLead = "SSL connection using ";
  if (!text::hasPrefix(connectionText, kLead)) return std::nullopt;
  std::string_view rest = connectionText.substr(kLead.size());
  // "TLSv1.3 / TLS_AES_256_GCM_SHA384" is cut to "TLSv1.3"; without a delimiter the whole rest is
  // kept.
  rest = rest.substr(0, rest.find_first_of(" /\r\n"));
  // Only a protocol name's characters ("TLSv1.3"): the text came over a connection.
  if (rest.empty() || rest.size() > 16) return std::nullopt;
  for (char c : rest) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '_' && c != '-')
      return std::nullopt;
  }
  return std::string(rest);
}

std::optional<std::chrono::system_clock::time_point> certificateExpiryOf(std::string_view field) {
  constexpr std::string_view kName = "Expire date:";
  if (!text::hasPrefix(field, kName)) return std::nullopt;
  const std::string value(text::trimSpace(field.substr(kName.size())));
  std::tm parts{};
  const char *end = ::strptime(value.c_str(), "%b %d %H:%M:%S %Y GMT", &parts);
  // The whole value must match, so text after "GMT" rejects the date.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, whatever the local time zone; mktime would shift the expiry.
  const std::time_t seconds = ::timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

} // namespace vantor::http::detail
