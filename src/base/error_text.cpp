/*
 * Turns text from outside into one short line for an error message. The text is trimmed, then
 * masked, then cut, each step working on the result of the one before; no state is kept between
 * calls.
 */
#include "base/error_text.h"

#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace vantor::errtext {

namespace {

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void replaceAll(std::string &text, std::string_view secret) {
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kMask.size())) {
    text.replace(at, secret.size(), kMask);
  }
}

} // namespace

std::string maskSecrets(std::string_view text, std::span<const std::string_view> secrets) {
  std::vector<std::string_view> masked;
  for (std::string_view secret : secrets) {
    if (secret.size() >= kMinimumMaskedSecret) masked.push_back(secret);
  }
  std::ranges::sort(masked, [](auto a, auto b) { return a.size() > b.size(); });
  std::string out(text);
  for (std::string_view secret : masked)
    replaceAll(out, secret);
  return out;
}

std::string cutToLine(std::string_view text, std::size_t limit) {
  // Without a line break the search gives npos, which the minimum discards. For "ab\ncd" keep is
  // 2, and the break counts among the 3 bytes left out.
  std::size_t keep = std::min({text.find_first_of("\r\n"), limit, text.size()});
  if (keep == text.size()) return std::string(text);
  // Steps back until the first byte left out starts a character, so that none is split.
  while (keep > 0 && continuationByte(text[keep])) {
    --keep;
  }
  const std::string_view kept = text.substr(0, keep);
  const std::size_t left = text.size() - keep;
  return fmt::format("{} … ({} more {})", text::trimSpace(kept), left,
                     left == 1 ? "byte" : "bytes");
}

std::string fromOutside(std::string_view text, std::span<const std::string_view> secrets) {
  // Masked before the cut, so that a secret crossing the cut is not shown in part.
  return cutToLine(maskSecrets(text::trimSpace(text), secrets));
}

} // namespace vantor::errtext
