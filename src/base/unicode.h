// UTF-8 decoding and rune classes shared by quoting and column alignment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::unicode {

// Stands for every byte that does not start a valid UTF-8 sequence.
inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t size; // bytes consumed: 1 to 4; an invalid byte gives {kRuneError, 1}
};

// Decodes the first rune of `s` (which must not be empty). Overlong forms, surrogates, values
// above U+10FFFF and truncated sequences are invalid: each such byte decodes on its own as
// {kRuneError, 1}, so a caller can tell them from a real U+FFFD (size 3).
DecodedRune decodeRune(std::string_view s);

// Runes in `s`, each invalid byte counting as one.
std::size_t runeCount(std::string_view s);

// Appends the UTF-8 form of `rune`; surrogates and values above U+10FFFF append U+FFFD.
void appendRune(std::string &out, char32_t rune);

// Letters, marks, numbers, punctuation, symbols and the ASCII space: the runes that may be shown
// as they are in quoted text. Other spaces, controls, format characters and unassigned code
// points are not printable.
bool isPrint(char32_t rune);

} // namespace vantor::unicode
