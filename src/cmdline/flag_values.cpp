/*
 * Converts flag text to booleans, integers and lists, and lists back to text. The parsers take the
 * whole text or fail: nothing is trimmed, and leftover characters are errors. Integer parsing
 * first strips the sign, then the base prefix, then reads digits against a limit that depends on
 * the sign. List errors give a column that counts bytes from 1.
 */
#include "cmdline/flag_values.h"

#include "base/text.h"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace vantor::cmdline {
namespace {

Error syntaxError(std::string_view text) {
  return Error(fmt::format("parsing {}: invalid syntax", text::quote(text)));
}

Error rangeError(std::string_view text) {
  return Error(fmt::format("parsing {}: value out of range", text::quote(text)));
}

// Returns 99 for anything that is no letter or digit, which is above every base used here, so the
// single test against the base also rejects foreign characters.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Splits off a base prefix; `digitsBefore` tells whether the prefix counts as a digit for the
// rule that "_" must stand between digits.
int takeBase(std::string_view &digits, bool &digitsBefore) {
  digitsBefore = false;
  // A lone "0" is too short for a prefix and is read as decimal zero.
  if (digits.size() >= 2 && digits[0] == '0') {
    switch (digits[1]) {
    case 'x':
    case 'X':
      digits.remove_prefix(2);
      digitsBefore = true;
      return 16;
    case 'b':
    case 'B':
      digits.remove_prefix(2);
      digitsBefore = true;
      return 2;
    case 'o':
    case 'O':
      digits.remove_prefix(2);
      digitsBefore = true;
      return 8;
    default:
      // The zero is left in `digits`, so "017" gives 15 and "0_7" is accepted, while "09" fails
      // because 9 is no octal digit.
      return 8; // a leading zero means octal; the zero itself is a digit
    }
  }
  return 10;
}

} // namespace

Result<bool> parseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse = {"0",     "f",     "F",
                                                             "FALSE", "false", "False"};
  for (auto word : kTrue) {
    if (text == word) return true;
  }
  for (auto word : kFalse) {
    if (text == word) return false;
  }
  return fail(syntaxError(text));
}

Result<std::int64_t> parseInteger(std::string_view text, int bits) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  bool previousIsDigit = false;
  const int base = takeBase(digits, previousIsDigit);
  // Catches an empty text, a bare sign and a bare prefix such as "0x".
  if (digits.empty()) return fail(syntaxError(text));

  // The negative side reaches one further: with 8 bits the limit is 128 after a minus sign and 127
  // otherwise.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << (bits - 1) : (std::uint64_t{1} << (bits - 1)) - 1;
  std::uint64_t value = 0;
  bool overflow = false;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '_') {
      // An underscore needs a digit or a base prefix before it and a digit after it: "1_000" and
      // "0x_f" pass, "1__0" and "1_" fail.
      const bool nextIsDigit = i + 1 < digits.size() && digitValue(digits[i + 1]) < base;
      if (!previousIsDigit || !nextIsDigit) return fail(syntaxError(text));
      previousIsDigit = false;
      continue;
    }
    const int digit = digitValue(c);
    if (digit >= base) return fail(syntaxError(text));
    previousIsDigit = true;
    // Tests value * base + digit > limit without computing the product, which could wrap. With
    // limit 127 and base 10, value 12 accepts digit 7 (120 / 10 = 12) but not 8 (119 / 10 = 11).
    if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      overflow = true; // keep scanning: a later bad character is a syntax error first
      continue;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  if (overflow) return fail(rangeError(text));
  // The smallest value is handled apart because its magnitude, 2^63 for 64 bits, does not fit in
  // int64_t and cannot be negated there. Shifting the 64-bit minimum right by 32 gives -2^31 for
  // 32 bits.
  if (negative)
    return value == limit ? std::numeric_limits<std::int64_t>::min() >> (64 - bits)
                          : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

// A quote is special only as the first character of a field; inside quotes a doubled one yields a
// single quote, so "a""b" in quotes reads as a"b. Empty fields are kept.
Result<std::vector<std::string>> splitCommaList(std::string_view text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  std::size_t i = 0;
  while (true) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      const std::size_t open = i++;
      while (true) {
        if (i >= text.size()) {
          return failf("parse error at column {}: extraneous or missing \" in quoted-field",
                       open + 1);
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // After the closing quote only a comma or the end may follow.
      if (i < text.size() && text[i] != ',') {
        return failf("parse error at column {}: extraneous or missing \" in quoted-field", i + 1);
      }
    } else {
      while (i < text.size() && text[i] != ',') {
        if (text[i] == '"') {
          return failf("parse error at column {}: bare \" in non-quoted-field", i + 1);
        }
        field += text[i++];
      }
    }
    fields.push_back(std::move(field));
    // The end is tested before the comma is skipped, so "a," goes round once more and yields a
    // final empty field.
    if (i >= text.size()) return fields;
    ++i; // the comma
  }
}

std::string joinCommaList(const std::vector<std::string> &values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    const std::string &v = values[i];
    // Besides commas, quotes and line breaks, a leading space or tab also forces quotes. An empty
    // value is written as nothing between its commas.
    const bool needsQuotes = !v.empty() && (v.find_first_of(",\"\r\n") != std::string::npos ||
                                            v.front() == ' ' || v.front() == '\t');
    if (!needsQuotes) {
      out += v;
      continue;
    }
    out += '"';
    for (char c : v) {
      // Doubles each quote inside the field, which splitCommaList turns back into one.
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

} // namespace vantor::cmdline
