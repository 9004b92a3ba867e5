/*
 * Quotes, trims, splits and joins byte strings. Quoting and splitting by rune go through the UTF-8
 * decoder, while the white space and lower-case helpers look at single bytes and know ASCII only.
 * Multi-byte runes pass through those unharmed, since none of their bytes is in the ASCII range.
 */
#include "base/text.h"

#include "base/unicode.h"

namespace vantor::text {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes the highest digit first: with 4 digits the shifts are 12, 8, 4 and 0, so 0xAD becomes
// 00ad. Bits above the requested digits are lost, so callers pick a width that fits.
void appendHex(std::string &out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kLowerHex[(value >> shift) & 0xF];
}

// One valid rune in its quoted form: kept when printable, else its shortest escape.
void appendQuotedRune(std::string &out, char32_t rune) {
  if (rune == '"' || rune == '\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (unicode::isPrint(rune)) {
    unicode::appendRune(out, rune);
    return;
  }
  switch (rune) {
  case '\a':
    out += "\\a";
    return;
  case '\b':
    out += "\\b";
    return;
  case '\f':
    out += "\\f";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\v':
    out += "\\v";
    return;
  default:
    break;
  }
  if (rune < ' ' || rune == 0x7F) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const unicode::DecodedRune decoded = unicode::decodeRune(s);
    // The size tells an invalid byte from a genuine U+FFFD in the text, which has the same rune
    // but takes three bytes.
    if (decoded.rune == unicode::kRuneError && decoded.size == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      appendQuotedRune(out, decoded.rune);
    }
    // The loop ends only because a non-empty text decodes to a size of at least one.
    s.remove_prefix(decoded.size);
  }
  out += '"';
  return out;
}

// The result is a view into the caller's text, so it must not outlive it; text of white space
// alone gives an empty view.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char &c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}

std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i]))
      ++i;
    const std::size_t start = i;
    while (i < s.size() && !isSpace(s[i]))
      ++i;
    // Trailing white space leaves start at the end of the text, and this test keeps it from adding
    // an empty field.
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // Here an empty text gives no field at all, unlike the branch below.
  if (sep.empty()) {
    // No separator: one field per rune.
    while (!s.empty()) {
      const std::size_t size = unicode::decodeRune(s).size;
      out.emplace_back(s.substr(0, size));
      s.remove_prefix(size);
    }
    return out;
  }
  for (;;) {
    const std::size_t at = s.find(sep);
    if (at == std::string_view::npos) break;
    out.emplace_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
  // What follows the last separator is always a field, even when empty: "a,,b," split at "," gives
  // "a", "", "b" and "".
  out.emplace_back(s);
  return out;
}

std::string join(const std::vector<std::string> &parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

} // namespace vantor::text
