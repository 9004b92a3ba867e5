// The depth gate for JSON text from outside. Copying, comparing, printing and YAML emission of a
// document recurse once per level of nesting, and so does the growth of an object that keeps its
// member order (its members are copied, not moved), so a document nested a hundred thousand
// levels deep runs any of them out of stack. Every parse of outside text into a document passes
// this gate first; the pull reader refuses the same depth on its own.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <string_view>

namespace vantor {

// Objects and arrays nested deeper than this are refused.
inline constexpr int kMaxJsonDepth = 512;

// "invalid JSON: line L, column C: <reason>" for the byte at `offset` of `text`, the column
// counted in bytes.
Error invalidJsonAt(std::string_view text, std::size_t offset, std::string_view reason);

// Fails at the first "[" or "{" that opens a level deeper than kMaxJsonDepth ("nesting deeper
// than 512 levels"). A linear scan without recursion; brackets inside strings do not count.
// It checks nothing else: text that passes may still be invalid JSON.
Status checkJsonDepth(std::string_view text);

} // namespace vantor
