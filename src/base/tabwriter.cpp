#include "base/tabwriter.h"

#include "base/unicode.h"

#include <algorithm>

namespace vantor {

namespace {

constexpr char kEscape = '\xff';

} // namespace

TabWriter::TabWriter(int minWidth, int tabWidth, int padding, char padChar)
    : minWidth_(minWidth), tabWidth_(tabWidth), padding_(padding), padChar_(padChar) {
  startLine();
}

void TabWriter::write(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inEscape_) {
      if (c != kEscape) continue;
      // The closing byte stays in the text; neither escape byte counts towards the width.
      buffer_.append(text.substr(start, i + 1 - start));
      start = i + 1;
      countWidth();
      cell_.width -= 2;
      inEscape_ = false;
      continue;
    }
    if (c == kEscape) {
      buffer_.append(text.substr(start, i - start));
      countWidth();
      start = i;
      inEscape_ = true;
      continue;
    }
    if (c != '\t' && c != '\v' && c != '\n' && c != '\f') continue;
    buffer_.append(text.substr(start, i - start));
    countWidth();
    start = i + 1;
    const std::size_t cells = terminateCell();
    if (c == '\n' || c == '\f') {
      startLine();
      // A line of one cell takes no part in any column, so everything before it is final.
      if (c == '\f' || cells == 1) formatPending();
    }
  }
  buffer_.append(text.substr(start));
}

std::string TabWriter::flush() {
  // The pending text (an unterminated escape included) becomes the last cell of its line; being
  // the last, it is written as it is, so its width does not matter.
  countWidth();
  inEscape_ = false;
  if (cell_.size > 0) terminateCell();
  formatPending();
  std::string out;
  out.swap(output_);
  return out;
}

void TabWriter::countWidth() {
  const std::string_view uncounted = std::string_view(buffer_).substr(counted_);
  cell_.width += static_cast<int>(unicode::runeCount(uncounted));
  cell_.size += uncounted.size();
  counted_ = buffer_.size();
}

std::size_t TabWriter::terminateCell() {
  lines_.back().push_back(cell_);
  cell_ = Cell{};
  return lines_.back().size();
}

void TabWriter::startLine() {
  lines_.emplace_back();
}

void TabWriter::formatPending() {
  // The last line is still open: its text (the current cell) is written as it is.
  format(0, 0, lines_.size());
  buffer_.clear();
  counted_ = 0;
  cell_ = Cell{};
  lines_.clear();
  widths_.clear();
  startLine();
}

// Lays out lines [line0, line1) starting at byte `pos` of the buffer. A column block is a run of
// consecutive lines that have a cell in the current column; its width is fixed, then the
// columns to its right are laid out recursively within the block.
std::size_t TabWriter::format(std::size_t pos, std::size_t line0, std::size_t line1) {
  const std::size_t column = widths_.size();
  for (std::size_t line = line0; line < line1; ++line) {
    // The last cell of a line is the text before the line end, not part of a column.
    if (column + 1 >= lines_[line].size()) continue;

    pos = writeLines(pos, line0, line);
    line0 = line;
    int width = minWidth_;
    for (; line < line1 && column + 1 < lines_[line].size(); ++line) {
      width = std::max(width, lines_[line][column].width + padding_);
    }
    widths_.push_back(width);
    pos = format(pos, line0, line);
    widths_.pop_back();
    line0 = line;
    if (line == line1) break;
  }
  return writeLines(pos, line0, line1);
}

std::size_t TabWriter::writeLines(std::size_t pos, std::size_t line0, std::size_t line1) {
  for (std::size_t line = line0; line < line1; ++line) {
    const std::vector<Cell> &cells = lines_[line];
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const Cell &cell = cells[j];
      output_.append(buffer_, pos, cell.size);
      pos += cell.size;
      if (j < widths_.size()) pad(cell.width, widths_[j]);
    }
    if (line + 1 == lines_.size()) {
      // The open last line: its unterminated text follows as it is.
      output_.append(buffer_, pos, cell_.size);
      pos += cell_.size;
    } else {
      output_ += '\n';
    }
  }
  return pos;
}

void TabWriter::pad(int textWidth, int cellWidth) {
  if (padChar_ != '\t') {
    output_.append(static_cast<std::size_t>(std::max(cellWidth - textWidth, 0)), padChar_);
    return;
  }
  if (tabWidth_ == 0) return; // tabs of no width cannot pad
  // The cell ends at the next multiple of the tab width.
  const int alignedWidth = (cellWidth + tabWidth_ - 1) / tabWidth_ * tabWidth_;
  const int tabs = (alignedWidth - textWidth + tabWidth_ - 1) / tabWidth_;
  output_.append(static_cast<std::size_t>(std::max(tabs, 0)), '\t');
}

} // namespace vantor
