/*
 * Lays out rows of text as a box-drawn or a plain aligned table and writes the one that suits the
 * terminal test. boxTable() escapes the cells first, measures them next and draws last through
 * BoxTableWriter, which needs the final column widths before its first line. plainTable() leaves
 * the alignment to TabWriter. Rows may differ in length: in the box, missing cells are drawn
 * blank.
 */
#include "cli/kit/table.h"

#include "base/tabwriter.h"
#include "base/terminal_text.h"
#include "cli/kit/output.h"
#include "cli/kit/style.h"
#include "term/width.h"

#include <algorithm>

namespace vantor::cli {

namespace {

struct Border {
  std::string_view left, middle, right;
};
constexpr Border kTop{"┌", "┬", "┐"};
constexpr Border kUnderHeader{"├", "┼", "┤"};
constexpr Border kBottom{"└", "┴", "┘"};

// A row may be longer than the header, so the widest of them all decides; this keeps the index
// into `widths` in boxTable() within range.
std::size_t columnCount(const std::vector<std::string> &headers,
                        const std::vector<TableRow> &rows) {
  std::size_t count = headers.size();
  for (const TableRow &row : rows)
    count = std::max(count, row.size());
  return count;
}

// Cells come from servers: their controls are shown, never sent to the terminal.
std::vector<std::string> safeCells(const std::vector<std::string> &cells) {
  std::vector<std::string> safe;
  safe.reserve(cells.size());
  for (const std::string &cell : cells)
    safe.push_back(text::terminalSafe(cell));
  return safe;
}

std::vector<TableRow> safeRows(const std::vector<TableRow> &rows) {
  std::vector<TableRow> safe;
  safe.reserve(rows.size());
  for (const TableRow &row : rows)
    safe.push_back(safeCells(row));
  return safe;
}

// Reads past the end of a short row as an empty cell. The view points into `cells`, which must
// outlive it.
std::string_view cellAt(const std::vector<std::string> &cells, std::size_t column) {
  return column < cells.size() ? std::string_view(cells[column]) : std::string_view();
}

// Collects the drawing in one string. The widths must already cover the display width of each cell
// passed to row(), and the palette is held by reference, so it must outlive the writer.
class BoxTableWriter {
public:
  BoxTableWriter(std::vector<int> widths, const term::Palette &palette)
      : widths_(std::move(widths)), palette_(palette), bar_(palette.hint.render("│")) {}

  void rule(const Border &border) {
    std::string line(border.left);
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      if (i > 0) line += border.middle;
      // Two more than the column's width, for the space on either side of a cell: widths 5 and 3
      // give runs of 7 and 5.
      line += term::repeatText("─", widths_[i] + 2);
    }
    line += border.right;
    out_ += palette_.hint.render(line);
    out_ += '\n';
  }

  // One row; `styleOf(column, text)` picks each cell's style.
  template <class StyleOf> void row(const std::vector<std::string> &cells, StyleOf styleOf) {
    out_ += bar_;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      const std::string_view text = cellAt(cells, i);
      out_ += ' ';
      out_ += styleOf(i, text).render(text);
      // Padding is added outside the styled text and counted in display columns, not bytes. A cell
      // two columns wide in a column of width 5 gets 3 + 1 spaces, which with the leading one
      // makes 7, as in rule().
      out_.append(static_cast<std::size_t>(widths_[i] - term::displayWidth(text)) + 1, ' ');
      out_ += bar_;
    }
    out_ += '\n';
  }

  // Moves the text out, so call it once, after the last rule.
  std::string take() { return std::move(out_); }

private:
  std::vector<int> widths_;
  const term::Palette &palette_;
  std::string bar_;
  std::string out_;
};

} // namespace

std::string boxTable(const std::vector<std::string> &rawHeaders,
                     const std::vector<TableRow> &rawRows, int phaseColumn,
                     const term::Palette &palette) {
  const std::vector<std::string> headers = safeCells(rawHeaders);
  const std::vector<TableRow> rows = safeRows(rawRows);
  std::vector<int> widths(columnCount(headers, rows), 0);
  auto widen = [&widths](const std::vector<std::string> &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
      widths[i] = std::max(widths[i], term::displayWidth(cells[i]));
  };
  widen(headers);
  for (const TableRow &row : rows)
    widen(row);

  BoxTableWriter table(widths, palette);
  table.rule(kTop);
  if (!headers.empty()) {
    table.row(headers, [&palette](std::size_t, std::string_view) -> const term::Style & {
      return palette.title;
    });
    table.rule(kUnderHeader);
  }
  // For -1 this becomes a huge index; the sign test in the lambda below is made before it is
  // compared.
  const auto phaseAt = static_cast<std::size_t>(phaseColumn);
  for (const TableRow &row : rows) {
    table.row(row, [&](std::size_t column, std::string_view text) -> const term::Style & {
      if (phaseColumn >= 0 && column == phaseAt) {
        if (const term::Style *phase = phaseStyle(text, palette)) return *phase;
      }
      return palette.muted;
    });
  }
  table.rule(kBottom);
  return table.take();
}

std::string plainTable(const std::vector<std::string> &headers, const std::vector<TableRow> &rows) {
  TabWriter writer(2, 4, 2, ' ');
  auto line = [&writer](const std::vector<std::string> &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) writer.write("\t");
      // isTTY() is also false when just standard input is redirected, so this text can still reach
      // a terminal and its cells are escaped too.
      writer.write(text::terminalSafe(cells[i]));
    }
    writer.write("\n");
  };
  line(headers);
  for (const TableRow &row : rows)
    line(row);
  return writer.flush();
}

Status renderTable(std::ostream &out, const std::vector<std::string> &headers,
                   const std::vector<TableRow> &rows, int phaseColumn) {
  if (isTTY()) return writeOutput(out, boxTable(headers, rows, phaseColumn, term::palette()));
  return writeOutput(out, plainTable(headers, rows));
}

} // namespace vantor::cli
