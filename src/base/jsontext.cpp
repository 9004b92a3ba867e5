/*
 * Copies JSON text in one pass, writing escapes in place of a few characters.
 */
#include "base/jsontext.h"

#include <string_view>

namespace vantor {

std::string htmlSafeJSON(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Both separators take three bytes, E2 80 A8 or E2 80 A9; the loop's own step passes the
      // first.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace vantor
