/*
 * Checks how tab-separated text is laid out in columns by comparing complete output strings, so
 * each pad character and line end counts. The table cases share a helper that writes the input in
 * one call and flushes once. The later tests build their own writers to change the settings, split
 * cells over several writes and reuse a writer after a flush.
 */
#include "base/tabwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

// The plain tables: minimum width 2, tab width 4, padding 2, spaces.
std::string plainTable(const std::string &input) {
  TabWriter writer(2, 4, 2, ' ');
  writer.write(input);
  return writer.flush();
}

TEST(TabWriter, AlignsPlainTables) {
  struct Case {
    const char *name;
    std::string input;
    std::string output;
  };
  // A column is as wide as its longest cell plus the padding: llama-70b has 9 characters, so PHASE
  // starts at offset 9 + 2 = 11.
  const Case cases[] = {
      {"columns padded by two, last cell not padded",
       "NAME\tPHASE\tAGE\nqwen\tRunning\t5m\nllama-70b\tPending\t12s\n",
       "NAME       PHASE    AGE\n"
       "qwen       Running  5m\n"
       "llama-70b  Pending  12s\n"},
      {"widths count runes, not bytes", "ü日\tx\nab\ty\n", "ü日  x\nab  y\n"},
      {"a column block ends at a line without that column", "x\ty\tz\nxxxxx\tyy\nx\tyyyyyyy\tz\n",
       "x      y  z\n"
       "xxxxx  yy\n"
       "x      yyyyyyy  z\n"},
      {"a line of one cell ends every block", "aaaaaa\tb\nc\nd\te\n", "aaaaaa  b\nc\nd  e\n"},
      {"empty cells still take the column width", "\tb\naaaa\tc\n", "      b\naaaa  c\n"},
      {"a trailing tab makes the cell padded", "a\tb\t\naa\tbbb\t\n", "a   b    \naa  bbb  \n"},
      {"text after the last line end stays unterminated", "a\tb\naaa\tc", "a    b\naaa  c"},
      {"escaped text is one cell and its escape bytes count no width",
       "\xff"
       "a\tb\xff\tc\nd\te\n",
       "\xff"
       "a\tb\xff  c\nd    e\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(plainTable(c.input), c.output) << c.name;
}

TEST(TabWriter, MinimumWidthAndPadCharacter) {
  TabWriter dots(5, 4, 1, '.');
  // The longest cell gives 6 + 1 = 7, which is above the minimum of 5, so a single character gets
  // six dots.
  dots.write("a\tb\nabcdef\tc\n");
  EXPECT_EQ(dots.flush(), "a......b\nabcdef.c\n");

  // With tabs, cells end at multiples of the tab width.
  TabWriter tabs(0, 8, 1, '\t');
  // Here 9 + 1 = 10 rounds up to the next multiple of 8, which is 16: the short cell needs two
  // tabs to get there, the long one a single tab.
  tabs.write("a\tb\nccccccccc\td\n");
  EXPECT_EQ(tabs.flush(), "a\t\tb\nccccccccc\td\n");
}

TEST(TabWriter, CellsMaySpanWritesAndTheWriterIsReusable) {
  TabWriter writer(2, 4, 2, ' ');
  writer.write("na");
  writer.write("me\tx\nlo");
  writer.write("ngname\ty\n");
  EXPECT_EQ(writer.flush(), "name      x\nlongname  y\n");

  writer.write("k\tv\n");
  EXPECT_EQ(writer.flush(), "k  v\n");
  // Flushing must also empty the writer, or the previous row would be printed again.
  EXPECT_EQ(writer.flush(), "");
}

} // namespace
} // namespace vantor
