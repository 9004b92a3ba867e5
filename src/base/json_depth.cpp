/*
 * Scans JSON text byte by byte for excessive nesting, and turns the offset of an offending byte
 * into an error with line and column.
 */
#include "base/json_depth.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantor {

Error invalidJsonAt(std::string_view text, std::size_t offset, std::string_view reason) {
  const std::string_view before = text.substr(0, offset);
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const std::size_t lastBreak = before.rfind('\n');
  // For offset 4 in "{\n  x" one break comes before, so the line is 2; lineStart is 2 and the
  // column 3.
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return Error(
      fmt::format("invalid JSON: line {}, column {}: {}", line, offset - lineStart + 1, reason));
}

Status checkJsonDepth(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i; // the escaped byte, a quote included
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
    case '"':
      inString = true;
      break;
    case '[':
    case '{':
      // 512 open brackets pass, the 513th fails.
      if (++depth > kMaxJsonDepth)
        return fail(
            invalidJsonAt(text, i, fmt::format("nesting deeper than {} levels", kMaxJsonDepth)));
      break;
    case ']':
    case '}':
      // A stray closer ends any parse there; counting on from zero never undercounts.
      depth = std::max(depth - 1, 0);
      break;
    default:
      break;
    }
  }
  // Text that ends inside a string also gets here, since only the depth is judged.
  return {};
}

} // namespace vantor
