/*
 * Turns JSON values into text by recursion, appending to one string that the caller owns. write
 * chooses the form by value type, goes one level deeper for each member or item and leaves
 * strings, numbers and line breaks to the detail functions. Those functions also serve the record
 * writer, so a change to one alters both outputs together.
 */
#include "apitypes/json_writer.h"

#include "base/unicode.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vantor::apitypes {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII bytes that are written as they are: not a control character (DEL included), quote,
// backslash or one of the HTML-sensitive <, >, &.
constexpr std::array<bool, 256> kVerbatimByte = [] {
  std::array<bool, 256> verbatim{};
  // Entries outside 0x20 to 0x7E keep their initial false, so bytes from 0x80 up end a plain run
  // and reach appendNonAscii.
  for (int c = 0x20; c < 0x7F; ++c)
    verbatim[static_cast<std::size_t>(c)] =
        c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return verbatim;
}();

void appendUnicodeEscape(std::string &out, unsigned char c) {
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// Writes the escape of the ASCII byte `c`, which is not verbatim.
void appendAsciiEscape(std::string &out, unsigned char c) {
  switch (c) {
  case '"':
    out += "\\\"";
    return;
  case '\\':
    out += "\\\\";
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
  case '\b':
    out += "\\b";
    return;
  case '\f':
    out += "\\f";
    return;
  default: // <, >, & and the other control characters
    appendUnicodeEscape(out, c);
  }
}

// Writes the multi-byte character at s[i] (or \ufffd for an invalid byte) and returns its length.
std::size_t appendNonAscii(std::string &out, std::string_view s, std::size_t i) {
  const auto decoded = unicode::decodeRune(s.substr(i));
  // The size tells an invalid byte from a properly encoded character that decodes to the same
  // rune; that one is longer and is copied as it stands.
  if (decoded.rune == unicode::kRuneError && decoded.size == 1) {
    out += "\\ufffd";
  } else if (decoded.rune >= 0x80 && decoded.rune <= 0x9F) {
    // C1 controls: the same JSON, but nothing a terminal would obey.
    appendUnicodeEscape(out, static_cast<unsigned char>(decoded.rune));
  } else if (decoded.rune == 0x2028) {
    out += "\\u2028";
  } else if (decoded.rune == 0x2029) {
    out += "\\u2029";
  } else {
    out.append(s.substr(i, decoded.size));
  }
  // The caller advances by this length, so after an invalid byte decoding resumes at the very next
  // one.
  return decoded.size;
}

// `depth` is the level of the value itself. For {"a":[1]} with indent 2, the key stands after two
// spaces, the 1 after four, ] after two and } at column zero.
void write(std::string &out, const Json &value, int indent, int depth) {
  switch (value.type()) {
  case Json::value_t::object: {
    // Returning before any line break keeps an empty object on one line even when indenting.
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto &[key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      detail::appendJSONNewline(out, indent, depth + 1);
      detail::appendJSONString(out, key);
      out += indent == 0 ? ":" : ": ";
      write(out, member, indent, depth + 1);
    }
    detail::appendJSONNewline(out, indent, depth);
    out += '}';
    return;
  }
  case Json::value_t::array: {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto &item : value) {
      if (!first) out += ',';
      first = false;
      detail::appendJSONNewline(out, indent, depth + 1);
      write(out, item, indent, depth + 1);
    }
    detail::appendJSONNewline(out, indent, depth);
    out += ']';
    return;
  }
  case Json::value_t::string:
    detail::appendJSONString(out, value.get_ref<const std::string &>());
    return;
  case Json::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case Json::value_t::number_integer:
    detail::appendJSONNumber(out, value.get<std::int64_t>());
    return;
  // Kept apart from the signed case so that values above the std::int64_t maximum survive.
  case Json::value_t::number_unsigned:
    detail::appendJSONNumber(out, value.get<std::uint64_t>());
    return;
  case Json::value_t::number_float:
    detail::appendJSONNumber(out, value.get<double>());
    return;
  default:
    // Takes null, and also the library's binary and discarded types, which have no JSON text form.
    out += "null";
    return;
  }
}

} // namespace

namespace detail {

void appendJSON(std::string &out, const Json &value, int indent, int depth) {
  write(out, value, indent, depth);
}

void appendJSONString(std::string &out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t run = i;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise give a wrong
    // index.
    while (i < s.size() && kVerbatimByte[static_cast<unsigned char>(s[i])])
      ++i;
    out.append(s.substr(run, i - run));
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      i += appendNonAscii(out, s, i);
    } else {
      appendAsciiEscape(out, c);
      ++i;
    }
  }
  out += '"';
}

void appendJSONNumber(std::string &out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendJSONNumber(std::string &out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendJSONNumber(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null"; // JSON has no NaN or infinity
    return;
  }
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Zero is excluded because it lies below 1e-6 and would otherwise be written as 0e+00.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  // Without a precision argument std::to_chars gives the shortest digits that read back as the
  // same double, so 100.0 becomes 100.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // "1e-07" reads better as "1e-7"; positive exponents keep their sign ("1e+21").
  if (exponent && text.size() >= 4 && text.substr(text.size() - 3, 2) == "-0") {
    // Drops the padding zero by copying up to it and adding the last digit: 1e-07 gives 1e- and
    // then 7. An exponent such as -10 does not match and stays whole.
    out.append(text.substr(0, text.size() - 2));
    out += text.back();
    return;
  }
  out.append(text);
}

void appendJSONNewline(std::string &out, int indent, int depth) {
  if (indent == 0) return;
  out += '\n';
  // At depth 0 this adds no spaces, leaving just the line break.
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

} // namespace detail

std::string formatDouble(double value) {
  std::string out;
  detail::appendJSONNumber(out, value);
  return out;
}

std::string writeJSON(const Json &value, int indent) {
  std::string out;
  write(out, value, indent, 0);
  return out;
}

} // namespace vantor::apitypes
