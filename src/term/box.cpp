/*
 * Frames text by measuring its widest line in display columns and padding every row to that width.
 * With horizontal padding 1, "ab" and "c" give an inner width of 4: four dashes in each rule, and
 * rows of " ab " and " c  " between the sides.
 */
#include "term/box.h"

#include "base/text.h"
#include "term/width.h"

#include <algorithm>
#include <vector>

namespace vantor::term {

std::string renderBox(std::string_view content, const BoxStyle &style) {
  const std::vector<std::string> lines = text::split(content, "\n");
  int textWidth = 0;
  for (const std::string &line : lines)
    textWidth = std::max(textWidth, displayWidth(line));
  const int inner = textWidth + 2 * style.paddingHorizontal;
  const std::string side = style.border.render("│");
  // The padding must not be negative: the cast would turn it into a huge length.
  const std::string margin(static_cast<std::size_t>(style.paddingHorizontal), ' ');

  std::string out = style.border.render("┌" + repeatText("─", inner) + "┐");
  auto addRow = [&](std::string_view line) {
    // The newline leads each row, so none trails the box.
    out += '\n';
    out += side;
    out += margin;
    out += padRight(line, textWidth);
    out += margin;
    out += side;
  };
  for (int i = 0; i < style.paddingVertical; ++i)
    addRow("");
  for (const std::string &line : lines)
    addRow(line);
  for (int i = 0; i < style.paddingVertical; ++i)
    addRow("");
  out += '\n';
  out += style.border.render("└" + repeatText("─", inner) + "┘");
  return out;
}

} // namespace vantor::term
