/*
 * Pins how terminal text is measured, cut and padded in columns rather than bytes. Escape
 * sequences count as zero columns, and the later tests build on that: truncating keeps them while
 * dropping text, and padding adds spaces by visible width.
 */
#include "term/width.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::term {
namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
  struct Case {
    const char *name;
    std::string text;
    int width;
  };
  // The invalid-byte literal is split because a hex escape takes in every hex digit after it, and
  // b is one.
  const Case cases[] = {
      {"ASCII", "qwen-7b", 7},
      {"empty", "", 0},
      {"box drawing is one column each", "┌─┬┐│", 5},
      {"Braille is one column each", "⣿⡇⠀", 3},
      {"blocks are one column each", "▁▂█░", 4},
      {"CJK is two columns each", "日本語", 6},
      {"umlauts are one column", "löschen", 7},
      {"combining marks take none", "e\u0301", 1},
      {"an SGR sequence takes none", "\x1b[1;38;2;1;76;106mLive\x1b[0m", 4},
      {"an OSC sequence ended by BEL takes none", "\x1b]8;;http://x\aab\x1b]8;;\a", 2},
      {"an OSC sequence ended by ST takes none", "\x1b]11;?\x1b\\x", 1},
      {"an invalid byte counts as one",
       "a\xff"
       "b",
       3},
      {"a control character takes none", "a\tb", 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(displayWidth(c.text), c.width) << c.name;
}

TEST(DisplayWidth, EscapeSequenceLength) {
  EXPECT_EQ(escapeSequenceLength("abc"), 0u);
  EXPECT_EQ(escapeSequenceLength("\x1b[0mx"), 4u);
  EXPECT_EQ(escapeSequenceLength("\x1b[38;5;24mx"), 10u);
  EXPECT_EQ(escapeSequenceLength("\x1b]11;?\ax"), 7u);
  // Split because 7 is a hex digit and would join the escape. ESC 7 is a two-byte sequence without
  // a bracket, so the x after it stays out of the count.
  EXPECT_EQ(escapeSequenceLength("\x1b"
                                 "7x"),
            2u);
  EXPECT_EQ(escapeSequenceLength("\x1b[12"), 4u) << "unterminated runs to the end";
  EXPECT_EQ(escapeSequenceLength("\x1b"), 1u);
  EXPECT_EQ(stripEscapes("\x1b[1mbold\x1b[0m \x1b]8;;u\a日"), "bold 日");
}

TEST(DisplayWidth, TruncateKeepsEscapesAndCutsByColumns) {
  struct Case {
    const char *name;
    std::string text;
    int width;
    std::string tail;
    std::string want;
  };
  // The tail's own column comes off the width first: at 4 with a tail, 3 columns remain, 日 takes 2
  // and 本 would reach 4, so the result is 3 wide.
  const Case cases[] = {
      {"fits: unchanged", "short", 5, "…", "short"},
      {"cut with a tail", "placement", 6, "…", "place…"},
      {"cut without a tail", "placement", 4, "", "plac"},
      {"a wide rune that does not fit is left out", "日本語", 5, "", "日本"},
      {"a wide rune and the tail", "日本語", 4, "…", "日…"},
      {"styles survive the cut, the reset included", "\x1b[1mplacement\x1b[0m", 4, "…",
       "\x1b[1mpla…\x1b[0m"},
      {"zero width", "abc", 0, "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(truncate(c.text, c.width, c.tail), c.want) << c.name;
    // At most, not exactly: 日本語 cut at 5 gives 4 columns, because half a wide rune cannot be kept.
    EXPECT_LE(displayWidth(truncate(c.text, c.width, c.tail)), c.width) << c.name;
  }
}

TEST(DisplayWidth, PadRightAndRepeat) {
  EXPECT_EQ(padRight("ab", 4), "ab  ");
  EXPECT_EQ(padRight("日", 4), "日  ");
  // The padding follows the reset, so the added space is unstyled.
  EXPECT_EQ(padRight("\x1b[1mab\x1b[0m", 3), "\x1b[1mab\x1b[0m ");
  EXPECT_EQ(padRight("toolong", 3), "toolong");
  EXPECT_EQ(repeatText("─", 3), "───");
  EXPECT_EQ(repeatText("x", 0), "");
  EXPECT_EQ(repeatText("x", -2), "");
}

} // namespace
} // namespace vantor::term
