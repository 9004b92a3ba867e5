// Post-processing of JSON text.
#pragma once

#include <string>

namespace vantor {

// The HTML-safe form of dumped JSON: <, > and & as \u003c, \u003e and \u0026, and U+2028 and
// U+2029 as \u2028 and \u2029. These characters can only occur inside strings of valid JSON
// text, so a plain pass over the text is exact.
std::string htmlSafeJSON(std::string json);

} // namespace vantor
