/*
 * Walks text from the front, taking off either a whole escape sequence or one UTF-8 rune per step.
 * displayWidth, stripEscapes and truncate share that loop and differ in what they keep or add up.
 * escapeSequenceLength has to be asked first, because firstRune expects text that does not start
 * with ESC. Widths come from utf8proc.
 */
#include "term/width.h"

#include <utf8proc.h>

#include <algorithm>

namespace vantor::term {

namespace {

constexpr char kEscape = '\x1b';

struct Rune {
  std::size_t size;
  int width;
};

// The first rune of a non-empty text that does not start with an escape sequence.
Rune firstRune(std::string_view text) {
  utf8proc_int32_t codepoint = 0;
  const utf8proc_ssize_t size =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &codepoint);
  // One byte is consumed even when the decoding fails, so the callers' loops always move forward.
  if (size <= 0) return Rune{1, 1}; // shown as one replacement character
  return Rune{static_cast<std::size_t>(size), utf8proc_charwidth(codepoint)};
}

// Length of a string sequence (OSC, DCS, ...) started at `text[0..1]`: up to BEL or ESC '\'.
std::size_t stringSequenceLength(std::string_view text) {
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (text[i] == '\a') return i + 1;
    if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
  }
  return text.size();
}

// Parameter and intermediate bytes lie in 0x20 to 0x3f and are passed over: "\x1b[31m" gives 5. In
// "\x1b[3\n" the newline breaks the sequence, so the result is 3 and the newline is left as text.
std::size_t controlSequenceLength(std::string_view text) {
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x40 && byte <= 0x7e) return i + 1; // the final byte
    if (byte < 0x20 || byte > 0x3f) return i;       // malformed: the sequence ends before it
  }
  return text.size();
}

} // namespace

std::size_t escapeSequenceLength(std::string_view text) {
  if (text.empty() || text[0] != kEscape) return 0;
  // A lone ESC still counts as 1, since 0 would send it on to firstRune.
  if (text.size() == 1) return 1;
  switch (text[1]) {
  case '[':
    return controlSequenceLength(text);
  case ']':
  case 'P':
  case '_':
  case '^':
  case 'X':
    return stringSequenceLength(text);
  default:
    return 2;
  }
}

int displayWidth(std::string_view text) {
  int width = 0;
  while (!text.empty()) {
    if (const std::size_t escape = escapeSequenceLength(text)) {
      text.remove_prefix(escape);
      continue;
    }
    const Rune rune = firstRune(text);
    width += rune.width;
    text.remove_prefix(rune.size);
  }
  return width;
}

std::string stripEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (const std::size_t escape = escapeSequenceLength(text)) {
      text.remove_prefix(escape);
      continue;
    }
    const std::size_t size = firstRune(text).size;
    out.append(text.substr(0, size));
    text.remove_prefix(size);
  }
  return out;
}

std::string truncate(std::string_view text, int width, std::string_view tail) {
  if (displayWidth(text) <= width) return std::string(text);
  // Columns left for the text once the tail has its place: width 3 with a tail of one column
  // leaves 2, so "abcd" becomes "ab" and the tail.
  const int budget = std::max(0, width - displayWidth(tail));
  std::string out;
  out.reserve(text.size() + tail.size());
  int used = 0;
  bool cut = false;
  while (!text.empty()) {
    if (const std::size_t escape = escapeSequenceLength(text)) {
      out.append(text.substr(0, escape));
      text.remove_prefix(escape);
      continue;
    }
    const Rune rune = firstRune(text);
    // A wide rune that would cross the budget is dropped whole. After the cut the loop goes on
    // only to collect escape sequences; later runes are skipped even if they would fit.
    if (!cut && used + rune.width > budget) {
      out.append(tail);
      cut = true;
    }
    if (!cut) {
      out.append(text.substr(0, rune.size));
      used += rune.width;
    }
    text.remove_prefix(rune.size);
  }
  return out;
}

std::string padRight(std::string_view text, int width) {
  std::string out(text);
  // A negative difference would turn into a huge count in the cast, hence the floor of 0.
  out.append(static_cast<std::size_t>(std::max(0, width - displayWidth(text))), ' ');
  return out;
}

std::string repeatText(std::string_view piece, int count) {
  std::string out;
  if (count > 0) out.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    out += piece;
  return out;
}

} // namespace vantor::term
