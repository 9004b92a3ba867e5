/*
 * Decides from the parsed URL whether a credential may go there: https passes, http passes only
 * for a loopback host, and the rest is refused. The host is judged by its text alone, with no name
 * lookup, so a name other than "localhost" counts as another machine even if it resolves to
 * 127.0.0.1.
 */
#include "http/secret_destination.h"

#include "base/text.h"
#include "http/url.h"

#include <arpa/inet.h>
#include <array>
#include <string>

namespace vantor::http {

bool isLoopbackHost(std::string_view host) {
  std::array<unsigned char, 16> bytes{};
  // A URL writes an IPv6 address in brackets, and only such an address.
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  // inet_pton needs a terminated string without brackets: "[::1]" becomes "::1".
  const std::string address(bracketed ? host.substr(1, host.size() - 2) : host);
  if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
    constexpr std::array<unsigned char, 16> kIPv6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1};
    return bytes == kIPv6Loopback;
  }
  if (bracketed) return false;
  if (text::toLower(address) == "localhost") return true;
  return ::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1 && bytes[0] == 127;
}

Status checkSecretDestination(std::string_view url, std::string_view what) {
  auto parts = parseUrl(url);
  if (!parts) {
    return failf("{}: invalid URL {}: {}", what, text::quote(redactUrl(url)), parts.error());
  }
  if (parts->scheme == "https") return {};
  if (parts->scheme == "http" && isLoopbackHost(parts->host)) return {};
  const std::string shown = text::quote(redactUrl(url));
  if (parts->scheme == "http") {
    return failf("refusing to send {} to {}: plain http to another machine - use https", what,
                 shown);
  }
  return failf("refusing to send {} to {}: only https (or http to this machine) is allowed", what,
               shown);
}

} // namespace vantor::http
