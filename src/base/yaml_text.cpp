#include "base/yaml_text.h"

#include "base/unicode.h"

#include <fmt/format.h>

#include <cctype>

namespace vantor::yaml {

namespace {

// Runes a scalar may hold as they are: YAML's printable set without the byte order mark, and
// without NEL, LS and PS, which older readers take for line breaks (NEL is also a C1 control).
bool showsAsIs(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune != 0x7F;
  if (rune < 0xA0) return false;
  if (rune == 0x2028 || rune == 0x2029 || rune == 0xFEFF) return false;
  if (rune >= 0xD800 && rune <= 0xDFFF) return false;
  return rune != 0xFFFE && rune != 0xFFFF && rune <= 0x10FFFF;
}

// The rune at the start of `s`; an invalid byte reads as a replacement character, so that the
// document stays UTF-8.
unicode::DecodedRune nextRune(std::string_view s) {
  unicode::DecodedRune decoded = unicode::decodeRune(s);
  if (decoded.rune == unicode::kRuneError && decoded.size == 1) decoded.rune = 0xFFFD;
  return decoded;
}

bool isLowerAsciiWord(std::string_view s, std::initializer_list<std::string_view> words) {
  std::string lower;
  for (char c : s)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto w : words)
    if (lower == w) return true;
  return false;
}

// Texts that a YAML 1.1 or 1.2 reader would turn into null, a boolean or a number.
bool readsAsOtherType(std::string_view s) {
  if (isLowerAsciiWord(s, {"null", "~", "true", "false", "yes", "no", "on", "off", "y", "n", ".nan",
                           ".inf", "-.inf", "+.inf"}))
    return true;
  // Anything that starts like a number (digits, sign, dot) is quoted: covers ints, floats,
  // octal/hex forms, dates and times, sexagesimal numbers.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i < s.size() && s[i] == '.') ++i;
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

bool needsQuotes(std::string_view s) {
  if (s.empty() || readsAsOtherType(s)) return true;
  static constexpr std::string_view kLeadingIndicators = ",[]{}#&*!|>'\"%@`";
  if (kLeadingIndicators.find(s.front()) != std::string_view::npos) return true;
  // "-x", "?x" and ":x" are plain; alone or before a space they are indicators.
  if ((s.front() == '-' || s.front() == '?' || s.front() == ':') && (s.size() == 1 || s[1] == ' '))
    return true;
  if (s.rfind("---", 0) == 0 || s.rfind("...", 0) == 0) return true;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return true;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
  return !isPrintableText(s) || s.find('\n') != std::string_view::npos;
}

} // namespace

bool isPrintableText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    if (byte == '\n') {
      ++i;
      continue;
    }
    const unicode::DecodedRune decoded = unicode::decodeRune(text.substr(i));
    if (decoded.size == 1 && decoded.rune == unicode::kRuneError) return false;
    if (!showsAsIs(decoded.rune)) return false;
    i += decoded.size;
  }
  return true;
}

std::string scalar(std::string_view text) {
  if (!needsQuotes(text)) return std::string(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const unicode::DecodedRune decoded = nextRune(text.substr(i));
      i += decoded.size;
      if (showsAsIs(decoded.rune))
        unicode::appendRune(out, decoded.rune);
      else if (decoded.rune <= 0xFF)
        out += fmt::format("\\x{:02X}", static_cast<unsigned>(decoded.rune));
      else
        out += fmt::format("\\u{:04X}", static_cast<unsigned>(decoded.rune));
      continue;
    }
    ++i;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20 || c == 0x7f) {
        out += fmt::format("\\x{:02X}", c);
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
  return out;
}

} // namespace vantor::yaml
