// Tables for people: box-drawn and coloured on a terminal, plain aligned text otherwise.
#pragma once

#include "base/error.h"
#include "term/palette.h"

#include <ostream>
#include <string>
#include <vector>

namespace vantor::cli {

using TableRow = std::vector<std::string>;

// One row per item, made by `rowOf`.
template <class Item, class RowOf>
std::vector<TableRow> tableRows(const std::vector<Item> &items, RowOf &&rowOf) {
  std::vector<TableRow> rows;
  rows.reserve(items.size());
  for (const Item &item : items)
    rows.push_back(rowOf(item));
  return rows;
}

// On a terminal (isTTY) the box-drawn table of `boxTable` with the process's palette, else the
// plain text of `plainTable`. `phaseColumn` is the index of the column whose cells are phase
// words to colour, or -1.
Status renderTable(std::ostream &out, const std::vector<std::string> &headers,
                   const std::vector<TableRow> &rows, int phaseColumn);

// A single-line square border around and between the columns and under the header, in the hint
// style; header cells in the title style, data cells muted, phase cells in their phase's style;
// one space of padding in every cell; columns as wide as their widest cell. Ends with a newline.
std::string boxTable(const std::vector<std::string> &headers, const std::vector<TableRow> &rows,
                     int phaseColumn, const term::Palette &palette);

// The header line and one line per row, columns aligned with at least two spaces between them,
// the last column unpadded, every line ending with a newline; no styling.
std::string plainTable(const std::vector<std::string> &headers, const std::vector<TableRow> &rows);

} // namespace vantor::cli
