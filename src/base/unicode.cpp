/*
 * Converts between UTF-8 bytes and code points. Decoding looks up the lead byte for the length and
 * the allowed second byte, then collects six bits from each further byte; counting repeats that
 * step, and encoding does the reverse.
 */
#include "base/unicode.h"

namespace vantor::unicode {

namespace {

bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The allowed range of the second byte depends on the first one: it is what rules out overlong
// forms, surrogates and values above U+10FFFF.
struct LeadByte {
  std::size_t size;
  unsigned char secondLow, secondHigh;
};

// Size 0 marks a byte that cannot start a sequence: a continuation byte, 0xC0, 0xC1 or anything
// above 0xF4. 0xED must be tested before the wider range that contains it.
LeadByte classifyLead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

} // namespace

DecodedRune decodeRune(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  const LeadByte lead = classifyLead(b0);
  if (lead.size == 0 || s.size() < lead.size) return {kRuneError, 1};
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lead.secondLow || b1 > lead.secondHigh) return {kRuneError, 1};
  // Keeps the payload bits of the lead byte: size 3 gives the mask 0x0F, so E2 82 AC starts as 2
  // and ends as U+20AC.
  char32_t rune = b0 & (0xFF >> (lead.size + 1));
  rune = (rune << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < lead.size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!isContinuation(b)) return {kRuneError, 1};
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, lead.size};
}

std::size_t runeCount(std::string_view s) {
  std::size_t count = 0;
  while (!s.empty()) {
    s.remove_prefix(decodeRune(s).size);
    ++count;
  }
  return count;
}

void appendRune(std::string &out, char32_t rune) {
  // Replaced before the length is chosen, so a bad value takes the three-byte branch.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

} // namespace vantor::unicode
