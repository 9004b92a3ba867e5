#include "base/yaml_text.h"

#include <fmt/format.h>

#include <cctype>

namespace vantor::yaml {

namespace {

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
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

} // namespace

std::string scalar(std::string_view text) {
  if (!needsQuotes(text)) return std::string(text);
  std::string out = "\"";
  for (unsigned char c : text) {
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
