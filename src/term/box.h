// Boxes: text framed by a single-line square border (┌ ┐ └ ┘ ─ │).
#pragma once

#include "term/style.h"

#include <string>
#include <string_view>

namespace vantor::term {

struct BoxStyle {
  Style border;              // the style of the border characters
  int paddingVertical = 0;   // empty lines above and below the text
  int paddingHorizontal = 0; // spaces left and right of the text
};

// The content (one or more lines) in a box as wide as its widest line plus the padding; shorter
// lines are filled with spaces. The lines are joined by "\n", with no newline after the last.
std::string renderBox(std::string_view content, const BoxStyle &style);

} // namespace vantor::term
