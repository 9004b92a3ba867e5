/*
 * Pins the exact text renderBox draws around a message, without colour and with it. Whole strings
 * are compared, so padding, corners and the missing final newline are all fixed.
 */
#include "term/box.h"
#include "term/palette.h"

#include <gtest/gtest.h>

namespace vantor::term {
namespace {

TEST(Box, FramesTheLinesWithPadding) {
  // The longer line has 20 columns, and two columns of padding on each side give the 24 dashes of
  // the frame.
  const BoxStyle plain = Palette::make(ColorLevel::None, false).box;
  EXPECT_EQ(renderBox("API key created\nvk_1234 (shown once)", plain),
            "┌────────────────────────┐\n"
            "│  API key created       │\n"
            "│  vk_1234 (shown once)  │\n"
            "└────────────────────────┘");
  // Widths are display widths: a wide rune takes two columns of the frame.
  EXPECT_EQ(renderBox("日本\nab", BoxStyle{Style(), 1, 1}), "┌──────┐\n"
                                                            "│      │\n"
                                                            "│ 日本 │\n"
                                                            "│ ab   │\n"
                                                            "│      │\n"
                                                            "└──────┘");
}

TEST(Box, StylesOnlyTheBorder) {
  const BoxStyle styled = Palette::make(ColorLevel::TrueColor, false).box;
  // The colour is opened and reset around each border piece, so "ok" and its padding keep the
  // terminal's own colour.
  const std::string border = "\x1b[38;2;214;238;252m";
  const std::string reset = "\x1b[0m";
  EXPECT_EQ(renderBox("ok", styled), border + "┌──────┐" + reset + "\n" + border + "│" + reset +
                                         "  ok  " + border + "│" + reset + "\n" + border +
                                         "└──────┘" + reset);
}

} // namespace
} // namespace vantor::term
