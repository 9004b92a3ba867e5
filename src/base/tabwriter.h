// Aligns tab-separated cells into columns, like an elastic-tabstop writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Collects lines whose cells are terminated by '\t' and, on flush, pads every cell of a column
// to the column's width. A cell's width is its display width (UTF-8 runes count one each) plus
// `padding`, at least `minWidth`. The text after the last tab of a line is not a cell of the
// column and is not padded. A column block ends at a line with fewer cells, as in the classic
// elastic tabstop algorithm. With padChar '\t' cells are padded with tabs to multiples of
// `tabWidth`.
class TabWriter {
public:
  TabWriter(int minWidth, int tabWidth, int padding, char padChar);
  void write(std::string_view text);
  // The aligned text of everything written so far; the writer is empty afterwards.
  std::string flush();

private:
  int minWidth_, tabWidth_, padding_;
  char padChar_;
  std::string pending_;
};

} // namespace vantor
