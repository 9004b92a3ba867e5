// Text helpers that reproduce the program's formatting conventions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::text {

// Double-quoted with escapes, as "%q" prints a text: \" \\ \a \b \f \n \r \t \v, other control
// and non-printable runes as \xNN, \uNNNN or \UNNNNNNNN, invalid UTF-8 bytes as \xNN; printable
// runes (valid UTF-8) are kept as they are.
std::string quote(std::string_view s);

// White space (ASCII space, \t, \n, \v, \f, \r) removed from both ends.
std::string_view trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
// Splits on runs of white space, dropping empty fields.
std::vector<std::string> fields(std::string_view s);
// Splits on every occurrence of `sep` (an empty `s` gives one empty field); an empty `sep`
// splits after every rune.
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string> &parts, std::string_view sep);

} // namespace vantor::text
