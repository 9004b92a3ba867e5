#include "mcp/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::mcp {
namespace {

std::vector<std::string> readAll(LineReader &reader) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.next();
    EXPECT_TRUE(line) << line.error().message();
    if (!line || !*line) return lines;
    lines.push_back(**line);
  }
}

TEST(McpLineReaderTest, SplitsLinesAndDropsOneCarriageReturn) {
  std::istringstream in("a\r\n\nb\r\r\n\rc\nlast");
  LineReader reader(in);
  EXPECT_EQ(readAll(reader), (std::vector<std::string>{"a", "", "b\r", "\rc", "last"}));
  EXPECT_FALSE(reader.next().value()); // the end stays the end
}

TEST(McpLineReaderTest, BoundsTheLength) {
  // With room for 8 bytes a line holds 7 and its newline.
  std::istringstream fits("1234567\nnext\n");
  LineReader ok(fits, 8);
  EXPECT_EQ(readAll(ok), (std::vector<std::string>{"1234567", "next"}));

  std::istringstream tooLong("12345678\nnext\n");
  LineReader reader(tooLong, 8);
  auto line = reader.next();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message(), "reading input: line longer than 7 bytes");
  EXPECT_FALSE(reader.next()); // no resynchronising in the middle of a line
}

TEST(McpLineReaderTest, TakesALineOfSixteenMebibytes) {
  std::string big(kMaxLineBytes - 1, 'x');
  std::istringstream in(big + "\n");
  LineReader reader(in);
  auto line = reader.next();
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)->size(), kMaxLineBytes - 1);

  std::istringstream over(big + "x\n");
  LineReader overReader(over);
  EXPECT_FALSE(overReader.next());
}

} // namespace
} // namespace vantor::mcp
