#include "apitypes/source_ranges.h"

#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace vantor::apitypes {

namespace {

// An IPv4 prefix keeps its address in bytes[0..3]; an IPv6 prefix uses all 16 bytes.
struct Prefix {
  bool v4 = false;
  std::array<std::uint8_t, 16> bytes{};
  int bits = 0;

  int width() const { return v4 ? 32 : 128; }
};

std::optional<Prefix> parseAddress(std::string_view text) {
  const std::string address(text); // inet_pton wants a terminated string
  Prefix p;
  p.v4 = address.find(':') == std::string::npos;
  if (inet_pton(p.v4 ? AF_INET : AF_INET6, address.c_str(), p.bytes.data()) != 1)
    return std::nullopt;
  p.bits = p.width();
  return p;
}

// A decimal prefix length without sign or leading zeros, at most `width`.
std::optional<int> parseBits(std::string_view text, int width) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  int bits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  if (bits > width) return std::nullopt;
  return bits;
}

// "ADDRESS" (a single-address prefix) or "ADDRESS/BITS".
std::optional<Prefix> parsePrefix(std::string_view text) {
  const auto slash = text.find('/');
  auto prefix = parseAddress(text.substr(0, slash));
  if (!prefix || slash == std::string_view::npos) return prefix;
  auto bits = parseBits(text.substr(slash + 1), prefix->width());
  if (!bits) return std::nullopt;
  prefix->bits = *bits;
  return prefix;
}

bool isIPv4Mapped(const Prefix &p) {
  return !p.v4 &&
         std::all_of(p.bytes.begin(), p.bytes.begin() + 10, [](auto b) { return b == 0; }) &&
         p.bytes[10] == 0xff && p.bytes[11] == 0xff;
}

// ::ffff:a.b.c.d/n becomes a.b.c.d/(n-96). A shorter mapped prefix reaches beyond the mapped
// block, so it stays an IPv6 prefix (and then falls into the reserved ::/8).
Prefix unmapIPv4(Prefix p) {
  if (!isIPv4Mapped(p) || p.bits < 96) return p;
  Prefix v4;
  v4.v4 = true;
  std::copy(p.bytes.begin() + 12, p.bytes.end(), v4.bytes.begin());
  v4.bits = p.bits - 96;
  return v4;
}

Prefix masked(Prefix p, int bits) {
  for (int i = 0; i < 16; ++i) {
    const int keep = std::clamp(bits - 8 * i, 0, 8);
    p.bytes[static_cast<std::size_t>(i)] &= static_cast<std::uint8_t>(0xff00 >> keep);
  }
  return p;
}

bool overlaps(const Prefix &a, const Prefix &b) {
  if (a.v4 != b.v4) return false;
  const int common = std::min(a.bits, b.bits);
  return masked(a, common).bytes == masked(b, common).bytes;
}

// The standard short form: dotted IPv4; IPv6 in lower-case hex with the first longest run of
// two or more zero groups written as "::".
std::string formatAddress(const Prefix &p) {
  if (p.v4) return fmt::format("{}.{}.{}.{}", p.bytes[0], p.bytes[1], p.bytes[2], p.bytes[3]);
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i)
    groups[i] = static_cast<unsigned>(p.bytes[2 * i] << 8 | p.bytes[2 * i + 1]);
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[static_cast<std::size_t>(j)] == 0)
      ++j;
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += fmt::format("{:x}", groups[static_cast<std::size_t>(i)]);
  }
  return out;
}

struct ReservedRange {
  std::string_view text;
  Prefix prefix;
};

// Ranges that never reach the platform from the internet, in the order they are reported.
const std::vector<ReservedRange> &reservedRanges() {
  static const std::vector<ReservedRange> ranges = [] {
    std::vector<ReservedRange> out;
    for (std::string_view text : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8",
                                  "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16",
                                  "224.0.0.0/3", "::/8", "fc00::/7", "fe80::/10", "ff00::/8"})
      out.push_back({text, *parsePrefix(text)});
    return out;
  }();
  return ranges;
}

} // namespace

Result<std::string> normalizeSourceRange(std::string_view input) {
  const std::string_view trimmed = text::trimSpace(input);
  auto parsed = parsePrefix(trimmed);
  if (!parsed)
    return failf("{} is not a CIDR (203.0.113.0/24) or an address", text::quote(trimmed));
  Prefix prefix = unmapIPv4(*parsed);
  prefix = masked(prefix, prefix.bits);
  if (prefix.bits == 0)
    return failf("{} opens to everyone - send an empty list instead", text::quote(trimmed));
  for (const ReservedRange &reserved : reservedRanges()) {
    if (overlaps(prefix, reserved.prefix))
      return failf("{} is not a public range ({}) - it never reaches the platform; enter the "
                   "public egress address of your office or VPN",
                   text::quote(trimmed), reserved.text);
  }
  return fmt::format("{}/{}", formatAddress(prefix), prefix.bits);
}

Result<std::vector<std::string>> normalizeSourceRanges(const std::vector<std::string> &ranges) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string &range : ranges) {
    VANTOR_TRY_ASSIGN(std::string canonical, normalizeSourceRange(range));
    if (seen.insert(canonical).second) out.push_back(std::move(canonical));
  }
  if (out.size() > kMaxSourceRanges)
    return failf("at most {} source ranges - merge neighbouring ones into a wider prefix",
                 kMaxSourceRanges);
  return out;
}

} // namespace vantor::apitypes
