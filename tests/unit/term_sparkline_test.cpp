#include "term/sparkline.h"
#include "term/width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantor::term {
namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

std::string times(const std::string &piece, int n) {
  return term::repeatText(piece, n);
}

TEST(Bar, FillsEighthsOfTheInnerCells) {
  struct Case {
    std::int64_t used, total;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {0, 10, 12, "[" + times("░", 10) + "]"},
      {1, 1000, 12, "[▏" + times("░", 9) + "]"},   // a little use shows
      {999, 1000, 12, "[" + times("█", 9) + "▉]"}, // not full never looks full
      {1000, 1000, 12, "[" + times("█", 10) + "]"},
      {2000, 1000, 12, "[" + times("█", 10) + "]"}, // over the total is full
      {50, 100, 12, "[" + times("█", 5) + times("░", 5) + "]"},
      {3, 16, 6, "[▊░░░]"}, // 3/16 of 32 eighths = 6
      {-1, 10, 12, "[" + times("·", 10) + "]"},
      {5, 0, 12, "[" + times("·", 10) + "]"},
      {1, 2, 1, "[▌]"}, // at least one inner cell
  };
  for (const Case &c : cases) {
    const std::string got = bar(c.used, c.total, c.width);
    EXPECT_EQ(got, c.want) << c.used << "/" << c.total << " w" << c.width;
    EXPECT_EQ(term::displayWidth(got), std::max(c.width, 3));
  }
}

TEST(Sparkline, RampGapsAndWidth) {
  struct Case {
    std::vector<double> values;
    int width;
    double ceiling;
    std::string want;
  };
  const Case cases[] = {
      {{0, 7}, 4, 0, "  ▁█"}, // leading blanks, zero is the lowest glyph
      {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, "▁▂▃▄▅▆▇█"},
      {{1, kGap, 1}, 3, 2, "▅ ▅"}, // gap stays a blank; ceiling scales
      {{5}, 4, 10, "    "},        // one real value: nothing to draw
      {{kGap, 5, kGap}, 3, 10, "   "},
      {{9, 0, 7, 7}, 2, 0, "██"}, // only the newest width values
      {{0, 0}, 2, 0, "▁▁"},       // max 0 is level 0
      {{1, 2}, 0, 0, ""},
      {{1, 2}, -3, 0, ""},
  };
  for (const Case &c : cases) {
    const std::string got = sparkline(c.values, c.width, c.ceiling);
    EXPECT_EQ(got, c.want) << c.width;
    EXPECT_EQ(term::displayWidth(got), std::max(c.width, 0));
  }
}

TEST(BrailleGraph, DotsGrowFromTheBottomOrHangFromTheTop) {
  struct Case {
    std::vector<double> values;
    int width, rows;
    bool downward;
    double ceiling;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Right column full, left column empty (0 draws nothing).
      {{0, 100}, 1, 1, false, 100, {"⢸"}},
      // One dot: at the bottom going up, at the top hanging down; a tiny value still shows.
      {{1, 0}, 1, 1, false, 100, {"⡀"}},
      {{1, 0}, 1, 1, true, 100, {"⠁"}},
      // Half of two rows: the lower line full, the upper empty; downward the other way round.
      {{50, 50}, 1, 2, false, 100, {" ", "⣿"}},
      {{50, 50}, 1, 2, true, 100, {"⣿", " "}},
      // Newest samples at the right; a single sample is not stretched.
      {{100}, 2, 1, false, 100, {" ⢸"}},
      // Two samples stretched over four positions.
      {{0, 100}, 2, 1, false, 100, {" ⣿"}},
      // Gaps draw nothing; a value above the ceiling rescales.
      {{kGap, 200}, 1, 1, false, 100, {"⢸"}},
      {{}, 2, 1, false, 100, {"  "}},
      {{5, 5}, 1, 1, false, 0, {"⣿"}},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> got =
        brailleGraph(c.values, c.width, c.rows, c.downward, c.ceiling);
    EXPECT_EQ(got, c.want);
    for (const std::string &line : got)
      EXPECT_EQ(term::displayWidth(line), c.width);
  }
  const std::vector<double> two = {1, 2};
  EXPECT_EQ(brailleGraph(two, 0, 2, false, 1), std::vector<std::string>(2));
}

} // namespace
} // namespace vantor::term
