#include "apitypes/json_writer.h"

#include <charconv>
#include <cmath>

namespace vantor::apitypes {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not valid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  auto continuation = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && byte(i + 1) >= 0xA0) return 0; // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    if (c == 0xF0 && byte(i + 1) < 0x90) return 0;
    if (c == 0xF4 && byte(i + 1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

void writeString(std::string &out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8Length(s, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
        out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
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
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '<':
    case '>':
    case '&':
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += static_cast<char>(c);
      }
    }
    ++i;
  }
  out += '"';
}

void newline(std::string &out, int indent, int depth) {
  if (indent == 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent * depth), ' ');
}

void write(std::string &out, const Json &value, int indent, int depth) {
  switch (value.type()) {
  case Json::value_t::object: {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto &[key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      newline(out, indent, depth + 1);
      writeString(out, key);
      out += indent == 0 ? ":" : ": ";
      write(out, member, indent, depth + 1);
    }
    newline(out, indent, depth);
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
      newline(out, indent, depth + 1);
      write(out, item, indent, depth + 1);
    }
    newline(out, indent, depth);
    out += ']';
    return;
  }
  case Json::value_t::string:
    writeString(out, value.get_ref<const std::string &>());
    return;
  case Json::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case Json::value_t::number_integer:
    out += std::to_string(value.get<std::int64_t>());
    return;
  case Json::value_t::number_unsigned:
    out += std::to_string(value.get<std::uint64_t>());
    return;
  case Json::value_t::number_float:
    out += formatDouble(value.get<double>());
    return;
  default:
    out += "null";
    return;
  }
}

} // namespace

std::string formatDouble(double value) {
  std::string out;
  if (!std::isfinite(value)) return "null"; // JSON has no NaN or infinity
  char buffer[64];
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(text);
  // "1e-07" reads better as "1e-7"; positive exponents keep their sign ("1e+21").
  if (exponent && out.size() >= 4 && out.compare(out.size() - 3, 2, "-0") == 0) {
    out.erase(out.size() - 2, 1);
  }
  return out;
}

std::string writeJSON(const Json &value, int indent) {
  std::string out;
  write(out, value, indent, 0);
  return out;
}

} // namespace vantor::apitypes
