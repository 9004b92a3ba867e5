// Display width of UTF-8 text on a terminal, and cutting and padding by it. Escape sequences
// (CSI, OSC and the like) take no columns and are never cut apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::term {

// The bytes of the escape sequence at the start of `text`, or 0 when it does not start with
// ESC. An unterminated sequence runs to the end of the text.
std::size_t escapeSequenceLength(std::string_view text);

// Columns the text takes: wide runes (CJK, most emoji) count 2, combining marks, controls and
// escape sequences 0, everything else (box drawing, Braille, blocks) 1; an invalid byte counts 1.
int displayWidth(std::string_view text);

// The text without its escape sequences.
std::string stripEscapes(std::string_view text);

// The text cut to at most `width` columns, ending in `tail` (for example "…") when it was cut.
// Escape sequences are kept, including those after the cut, so a closing reset survives.
std::string truncate(std::string_view text, int width, std::string_view tail = "");

// The text followed by spaces up to `width` columns; a wider text is returned as it is.
std::string padRight(std::string_view text, int width);

// `piece` written `count` times (none for a count below 1).
std::string repeatText(std::string_view piece, int count);

} // namespace vantor::term
