// Aligns tab-separated cells into columns, like an elastic-tabstop writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Collects lines whose cells are terminated by '\t' and, on flush, pads every cell of a column
// to the column's width. A cell's width is its display width (UTF-8 runes count one each) plus
// `padding`, at least `minWidth`. The text after the last tab of a line is not a cell of the
// column and is not padded. A column block ends at a line with fewer cells, as in the classic
// elastic tabstop algorithm. With padChar '\t' cells are padded with tabs to multiples of
// `tabWidth`. '\v' also ends a cell, '\f' ends a line and the block. Text between two 0xFF bytes
// is taken as it is (tabs inside end no cell) and the 0xFF bytes count no width.
class TabWriter {
public:
  TabWriter(int minWidth, int tabWidth, int padding, char padChar);
  void write(std::string_view text);
  // The aligned text of everything written so far; the writer is empty afterwards.
  std::string flush();

private:
  struct Cell {
    std::size_t size = 0; // bytes in buffer_
    int width = 0;        // runes, escape bytes excluded
  };

  void countWidth();
  std::size_t terminateCell();
  void startLine();
  void formatPending();
  std::size_t format(std::size_t pos, std::size_t line0, std::size_t line1);
  std::size_t writeLines(std::size_t pos, std::size_t line0, std::size_t line1);
  void pad(int textWidth, int cellWidth);

  int minWidth_, tabWidth_, padding_;
  char padChar_;
  std::string buffer_;      // text of the cells not formatted yet
  std::size_t counted_ = 0; // the part of buffer_ already counted in cell_.width
  Cell cell_;               // the cell being written
  bool inEscape_ = false;   // between two 0xFF bytes
  std::vector<std::vector<Cell>> lines_;
  std::vector<int> widths_; // widths of the enclosing columns while formatting
  std::string output_;      // aligned text, returned by flush()
};

} // namespace vantor
