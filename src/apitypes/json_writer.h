// JSON text in the program's output form: two-space indentation, HTML-safe strings, numbers in
// their shortest form (100, not 100.0).
#pragma once

#include "apitypes/json_codec.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::apitypes {

// Indented by `indent` spaces per level (0: compact, no white space). Strings are escaped with
// <, >, & as \u003c, \u003e, \u0026, U+2028/U+2029 as \u2028/\u2029, and invalid UTF-8 bytes as
// \ufffd. No trailing newline.
std::string writeJSON(const Json &value, int indent = 2);

// The shortest text that reads back as the same double: plain decimal between 1e-6 and 1e21,
// exponent form outside ("1e-7", "1e+21"); "null" for NaN and infinities.
std::string formatDouble(double value);

// The pieces of writeJSON, for writers that produce the same text from other values. `depth`
// is the nesting level of the value being written.
namespace detail {
void appendJSON(std::string &out, const Json &value, int indent, int depth);
void appendJSONString(std::string &out, std::string_view text);
void appendJSONNumber(std::string &out, std::int64_t value);
void appendJSONNumber(std::string &out, std::uint64_t value);
void appendJSONNumber(std::string &out, double value);
// The line break and indentation before a member or item at `depth` (nothing when compact).
void appendJSONNewline(std::string &out, int indent, int depth);
} // namespace detail

} // namespace vantor::apitypes
