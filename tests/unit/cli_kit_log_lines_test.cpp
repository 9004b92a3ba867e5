#include "cli/kit/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vantor::cli {
namespace {

struct Piece {
  std::string text;
  bool continued;
  bool operator==(const Piece &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Piece &p) {
  return os << (p.continued ? "+" : "") << testing::PrintToString(p.text);
}

// Feeds `input` in reads of `readSize` bytes, taking the pieces after every read and the rest
// at the end.
std::vector<Piece> cut(LogLineCutter &cutter, std::string_view input, std::size_t readSize) {
  std::vector<Piece> pieces;
  auto drain = [&](bool atEnd) {
    while (auto piece = cutter.next(atEnd))
      pieces.push_back({std::string(piece->text), piece->continued});
  };
  while (!input.empty()) {
    const std::span<char> room = cutter.space();
    const std::size_t n = std::min({readSize, room.size(), input.size()});
    std::memcpy(room.data(), input.data(), n);
    cutter.commit(n);
    input.remove_prefix(n);
    drain(false);
  }
  drain(true);
  return pieces;
}

struct CutCase {
  const char *name;
  std::string input;
  std::vector<Piece> want;
};

TEST(LogLineCutter, LinesUpToTheBoundWholeLongerOnesInPieces) {
  const CutCase cases[] = {
      {"short lines", "ab\ncd\n", {{"ab\n", false}, {"cd\n", false}}},
      {"a line of exactly the bound, newline included", "abcdefg\n", {{"abcdefg\n", false}}},
      {"a long line, then a last line without newline",
       "abcdefghij\nk",
       {{"abcdefgh", false}, {"ij\n", true}, {"k", false}}},
      {"no newline at all",
       std::string(20, 'x'),
       {{"xxxxxxxx", false}, {"xxxxxxxx", true}, {"xxxx", true}}},
      {"a two-byte character at the cut stays whole",
       "abcdefg\xC3\xA9z\n",
       {{"abcdefg", false}, {"\xC3\xA9z\n", true}}},
      {"a character ending at the cut is not moved",
       "abcdef\xC3\xA9xyz\n",
       {{"abcdef\xC3\xA9", false}, {"xyz\n", true}}},
      {"a four-byte character at the cut stays whole",
       "abcde\xF0\x9F\x98\x80\n",
       {{"abcde", false}, {"\xF0\x9F\x98\x80\n", true}}},
      {"CR LF at the cut stays together", "abcdefg\r\n", {{"abcdefg", false}, {"\r\n", true}}},
  };
  for (const CutCase &c : cases) {
    for (std::size_t readSize : {std::size_t{1}, std::size_t{3}, c.input.size()}) {
      LogLineCutter cutter(8);
      EXPECT_EQ(cut(cutter, c.input, readSize), c.want) << c.name << ", reads of " << readSize;
    }
  }
}

TEST(LogLineCutter, RestartForgetsTheUnfinishedLine) {
  LogLineCutter cutter(8);
  EXPECT_EQ(cut(cutter, "one\nabcdefghijk", 64),
            (std::vector<Piece>{{"one\n", false}, {"abcdefgh", false}, {"ijk", true}}));
  const std::span<char> room = cutter.space();
  std::memcpy(room.data(), "abcdefghij", 10);
  cutter.commit(10);
  ASSERT_TRUE(cutter.next());
  cutter.restart(); // "ij" was left
  EXPECT_EQ(cut(cutter, "new\n", 64), (std::vector<Piece>{{"new\n", false}}));
}

TEST(LogLineCutter, AStreamWithoutNewlinesComesInPiecesOfTheBound) {
  LogLineCutter cutter;
  const std::string read(64 * 1024, 'x');
  std::size_t in = 0, out = 0, pieces = 0;
  while (in < 16 * kMaxLogLine + 5) {
    const std::span<char> room = cutter.space();
    ASSERT_LE(room.size(), kMaxLogLine + read.size());
    const std::size_t n = std::min(room.size(), read.size());
    std::memcpy(room.data(), read.data(), n);
    cutter.commit(n);
    in += n;
    while (auto piece = cutter.next()) {
      ASSERT_EQ(piece->text.size(), kMaxLogLine);
      EXPECT_EQ(piece->continued, pieces > 0);
      out += piece->text.size();
      ++pieces;
    }
  }
  while (auto piece = cutter.next(true))
    out += piece->text.size();
  EXPECT_EQ(out, in);
  EXPECT_EQ(pieces, 16u);
}

} // namespace
} // namespace vantor::cli
