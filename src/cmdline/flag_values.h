// Text conversions of flag values: booleans, integers, comma-separated lists.
#pragma once

#include "base/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cmdline {

// "1", "t", "T", "TRUE", "true", "True" and their false counterparts ("0", "f", ...).
Result<bool> parseBool(std::string_view text);

// A signed integer that fits in `bits` bits. An optional sign, then decimal, or with a prefix
// "0x" (hex), "0o" or a leading "0" (octal), "0b" (binary); "_" may separate digits.
Result<std::int64_t> parseInteger(std::string_view text, int bits);

// One line of comma-separated values; a field in double quotes may hold commas, and "" inside
// it stands for one quote. An empty text is an empty list.
Result<std::vector<std::string>> splitCommaList(std::string_view text);

// The inverse of splitCommaList: fields that need it are quoted.
std::string joinCommaList(const std::vector<std::string> &values);

} // namespace vantor::cmdline
