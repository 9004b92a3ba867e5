// Writing YAML scalars: plain where a reader would read the same text back, double-quoted
// otherwise.
#pragma once

#include <string>
#include <string_view>

namespace vantor::yaml {

// The scalar as it must appear in a YAML document so that it reads back as this string: plain
// when safe, else double-quoted with escapes (empty strings, texts that would read as another
// type such as true/123/1.5/null/dates, indicators at the start, ": " or " #" inside, leading or
// trailing spaces, control characters, line breaks).
std::string scalar(std::string_view text);

// Every character of `text` may stand in a scalar unescaped: line feeds and YAML's printable
// characters, without C0 and C1 controls, DEL, the byte order mark, U+2028/U+2029, U+FFFE/FFFF
// and bytes that are not UTF-8.
bool isPrintableText(std::string_view text);

} // namespace vantor::yaml
