/*
 * Checks the two halves of colour output: detectColorLevel picks a level from environment values,
 * and foregroundParameters turns an RGB colour into the SGR parameters for that level. The
 * nearest-entry lookups for the 256 and 16 colour palettes are also tested directly. The
 * environment is passed in as a plain struct, so the variables of the test process play no part.
 */
#include "term/color.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::term {
namespace {

TEST(ColorLevel, DecidedFromTheEnvironment) {
  struct Case {
    const char *name;
    ColorEnvironment env;
    ColorLevel want;
  };
  // The order of the checks matters: a missing or dumb TERM and a non-empty NO_COLOR each win over
  // COLORTERM=truecolor. An unknown COLORTERM value is ignored, and TERM decides alone.
  const Case cases[] = {
      {"TERM unset", {std::nullopt, "truecolor", std::nullopt}, ColorLevel::None},
      {"TERM empty", {"", std::nullopt, std::nullopt}, ColorLevel::None},
      {"TERM=dumb", {"dumb", "truecolor", std::nullopt}, ColorLevel::None},
      {"NO_COLOR set", {"xterm-256color", "truecolor", "1"}, ColorLevel::None},
      {"NO_COLOR empty counts as unset", {"xterm-256color", std::nullopt, ""}, ColorLevel::Ansi256},
      {"COLORTERM=truecolor", {"xterm", "truecolor", std::nullopt}, ColorLevel::TrueColor},
      {"COLORTERM=24bit", {"screen", "24bit", std::nullopt}, ColorLevel::TrueColor},
      {"a terminal known for 24-bit colour",
       {"xterm-kitty", std::nullopt, std::nullopt},
       ColorLevel::TrueColor},
      {"a -direct terminal", {"xterm-direct", std::nullopt, std::nullopt}, ColorLevel::TrueColor},
      {"256-colour TERM", {"tmux-256color", std::nullopt, std::nullopt}, ColorLevel::Ansi256},
      {"COLORTERM with another value",
       {"screen-256color", "yes", std::nullopt},
       ColorLevel::Ansi256},
      {"a plain terminal", {"xterm", std::nullopt, std::nullopt}, ColorLevel::Basic16},
      {"the Linux console", {"linux", std::nullopt, std::nullopt}, ColorLevel::Basic16},
  };
  for (const Case &c : cases)
    EXPECT_EQ(detectColorLevel(c.env), c.want) << c.name;
}

TEST(ColorLevel, DegradesToWhatTheTerminalShows) {
  struct Case {
    std::uint32_t hex;
    std::string trueColor, ansi256, basic16;
  };
  // Basic16 uses 30 to 37 for the normal colours and 90 to 97 for the bright ones. In the 256
  // palette white becomes 231, the last cube entry, because the grey ramp ends at 238 and has no
  // pure white.
  const Case cases[] = {
      // accent (light): a dark blue
      {0x014C6A, "38;2;1;76;106", "38;5;23", "36"},
      // muted (light): a grey that maps onto the grey ramp
      {0x444444, "38;2;68;68;68", "38;5;238", "90"},
      // muted (dark): a light grey
      {0xCADFEB, "38;2;202;223;235", "38;5;253", "37"},
      // good (dark): green
      {0x31BC71, "38;2;49;188;113", "38;5;71", "32"},
      // bad (dark): pink-red
      {0xE35580, "38;2;227;85;128", "38;5;168", "91"},
      // warning (dark): yellow
      {0xEBC803, "38;2;235;200;3", "38;5;220", "33"},
      // bad (light): a dark red
      {0xB1073A, "38;2;177;7;58", "38;5;125", "31"},
      {0xFFFFFF, "38;2;255;255;255", "38;5;231", "97"},
      {0x000000, "38;2;0;0;0", "38;5;16", "30"},
  };
  for (const Case &c : cases) {
    const Rgb color = Rgb::fromHex(c.hex);
    EXPECT_EQ(foregroundParameters(color, ColorLevel::TrueColor), c.trueColor) << c.hex;
    EXPECT_EQ(foregroundParameters(color, ColorLevel::Ansi256), c.ansi256) << c.hex;
    EXPECT_EQ(foregroundParameters(color, ColorLevel::Basic16), c.basic16) << c.hex;
    EXPECT_EQ(foregroundParameters(color, ColorLevel::None), "") << c.hex;
  }
}

TEST(ColorLevel, Palette256PicksTheNearestEntry) {
  // Exact cube and ramp entries map onto themselves.
  EXPECT_EQ(nearestAnsi256(Rgb{95, 135, 175}), 16 + 36 * 1 + 6 * 2 + 3);
  // The grey ramp starts at 8 and rises by 10 per entry, so 128 is step 12, which gives 232 + 12 =
  // 244.
  EXPECT_EQ(nearestAnsi256(Rgb{128, 128, 128}), 244);
  EXPECT_EQ(nearestAnsi256(Rgb{8, 8, 8}), 232);
  EXPECT_EQ(nearestAnsi256(Rgb{238, 238, 238}), 255);
  // A round trip through the 16 base colours shows that no two of them are confused.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(nearestAnsi16(ansiColor(i)), i);
}

} // namespace
} // namespace vantor::term
