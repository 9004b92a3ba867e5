/*
 * Pins the two table renderings to the character: plainTable, aligned with spaces for scripts, and
 * boxTable, framed and optionally coloured for people. Both escape control characters in cells
 * before they measure them, but they measure differently: the plain one counts characters, the
 * boxed one display columns. phaseStyle picks the colour of a phase word, and boxTable applies
 * such colours in the column it is told holds phases.
 */
#include "cli/kit/style.h"
#include "cli/kit/table.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

const std::vector<std::string> kHeaders = {"NAME", "PHASE", "GPU"};
// The last name is three characters but six columns wide, which makes the two ways of measuring
// give different padding.
const std::vector<TableRow> kRows = {
    {"qwen-7b", "Live", "1x L4"},
    {"llama-70b", "AwaitingCapacity", "4x H100"},
    {"日本語", "Suspended", "-"},
};

// The longest name has 9 characters, so the next column starts after 11. The Japanese name counts
// as 3 and is followed by 8 spaces, which looks shifted on a terminal.
TEST(PlainTable, AlignsColumnsWithTwoSpaces) {
  // The aligning writer counts runes, not columns, as plain output for scripts always has.
  EXPECT_EQ(plainTable(kHeaders, kRows), "NAME       PHASE             GPU\n"
                                         "qwen-7b    Live              1x L4\n"
                                         "llama-70b  AwaitingCapacity  4x H100\n"
                                         "日本語        Suspended         -\n");
  EXPECT_EQ(plainTable({"NAME", "PHASE"}, {}), "NAME  PHASE\n");
}

TEST(BoxTable, DrawsTheBorderAroundAndBetweenColumns) {
  const term::Palette plain = term::Palette::make(term::ColorLevel::None, true);
  // Here the Japanese name counts as 6 columns and gets 3 spaces of padding to reach 9, so the
  // right border lines up. Without colour the output has no escape sequences, and the literal can
  // be compared directly.
  EXPECT_EQ(boxTable(kHeaders, kRows, 1, plain), "┌───────────┬──────────────────┬─────────┐\n"
                                                 "│ NAME      │ PHASE            │ GPU     │\n"
                                                 "├───────────┼──────────────────┼─────────┤\n"
                                                 "│ qwen-7b   │ Live             │ 1x L4   │\n"
                                                 "│ llama-70b │ AwaitingCapacity │ 4x H100 │\n"
                                                 "│ 日本語    │ Suspended        │ -       │\n"
                                                 "└───────────┴──────────────────┴─────────┘\n");
  // Short rows get empty cells; a table without rows keeps its header.
  EXPECT_EQ(boxTable({"A", "B"}, {{"x"}}, -1, plain), "┌───┬───┐\n"
                                                      "│ A │ B │\n"
                                                      "├───┼───┤\n"
                                                      "│ x │   │\n"
                                                      "└───┴───┘\n");
  // The separator under the header is drawn even when no row follows it.
  EXPECT_EQ(boxTable({"NAME"}, {}, 0, plain), "┌──────┐\n"
                                              "│ NAME │\n"
                                              "├──────┤\n"
                                              "└──────┘\n");
}

TEST(Tables, ShowTheControlsOfServerCellsAndMeasureThemShown) {
  // This is U+009B in UTF-8, a control character that acts like ESC [. It is kept apart from "2J"
  // because a hex escape takes every hex digit after it, so \x9b2J would read the 2 as part of the
  // number.
  const std::string c1Csi = "\xc2\x9b";
  // Shown as a^[]0;t^G, the first cell is 9 columns wide. Widths must come from this escaped form,
  // or the borders would not line up.
  const std::vector<TableRow> rows = {{"a\x1b]0;t\a", c1Csi + "2J"}};
  EXPECT_EQ(plainTable({"NAME", "X"}, rows), "NAME       X\n"
                                             "a^[]0;t^G  \\u009b2J\n");
  const term::Palette plain = term::Palette::make(term::ColorLevel::None, true);
  EXPECT_EQ(boxTable({"NAME", "X"}, rows, -1, plain), "┌───────────┬──────────┐\n"
                                                      "│ NAME      │ X        │\n"
                                                      "├───────────┼──────────┤\n"
                                                      "│ a^[]0;t^G │ \\u009b2J │\n"
                                                      "└───────────┴──────────┘\n");
}

TEST(BoxTable, StylesBorderHeaderCellsAndPhases) {
  const term::Palette p = term::Palette::make(term::ColorLevel::TrueColor, false);
  const std::string bar = p.hint.render("│");
  // Expects every bar to be styled on its own. The cells come in already padded, with the spaces
  // outside the styled text: NAME gets 4 to match the 8 columns of llama-8b.
  auto row = [&](const std::vector<std::string> &cells) {
    std::string line = bar;
    for (const std::string &cell : cells)
      line += " " + cell + " " + bar;
    return line + "\n";
  };
  const std::string want =
      p.hint.render("┌──────────┬──────────────────┐") + "\n" +
      row({p.title.render("NAME") + "    ", p.title.render("PHASE") + "           "}) +
      p.hint.render("├──────────┼──────────────────┤") + "\n" +
      row({p.muted.render("qwen-7b") + " ", p.good.render("Live") + "            "}) +
      row({p.muted.render("llama-8b"), p.accent.render("AwaitingCapacity")}) +
      row({p.muted.render("mistral") + " ", p.muted.render("Suspended") + "       "}) +
      p.hint.render("└──────────┴──────────────────┘") + "\n";
  // Column 1 holds the phases. Suspended has no phase colour of its own and is drawn muted, like
  // the names in the first column.
  EXPECT_EQ(
      boxTable({"NAME", "PHASE"},
               {{"qwen-7b", "Live"}, {"llama-8b", "AwaitingCapacity"}, {"mistral", "Suspended"}}, 1,
               p),
      want);
  // Without a phase column, phase words are plain data cells.
  EXPECT_EQ(boxTable({"PHASE"}, {{"Failed"}}, -1, p).find(p.bad.start()), std::string::npos);
  // An index past the last column works like -1: nothing is coloured as a phase, and nothing is
  // read out of range.
  EXPECT_EQ(boxTable({"PHASE"}, {{"Failed"}}, 3, p).find(p.bad.start()), std::string::npos);
}

TEST(StylePhase, ColoursPhaseWordsExactly) {
  const term::Palette p = term::Palette::make(term::ColorLevel::TrueColor, true);
  struct Case {
    const char *phase;
    // Compared by address, so phaseStyle must return a pointer into the palette it was given, not
    // to a copy. Null means that the word has no style.
    const term::Style *style;
  };
  // Matching is exact, including case and spaces: "live" and "Live " get no style.
  const Case cases[] = {
      {"Live", &p.good},
      {"Ready", &p.good},
      {"Succeeded", &p.good},
      {"Pending", &p.accent},
      {"Running", &p.accent},
      {"CanaryGate", &p.accent},
      {"Converting", &p.accent},
      {"Validating", &p.accent},
      {"AwaitingDeploy", &p.accent},
      {"AwaitingCapacity", &p.accent},
      {"Failed", &p.bad},
      {"Displaced", &p.bad},
      {"BlockedOnEntitlement", &p.bad},
      {"BlockedOnMaterializer", &p.bad},
      {"Suspended", nullptr},
      {"-", nullptr},
      {"live", nullptr},
      {"Live ", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(phaseStyle(c.phase, p), c.style) << c.phase;
  EXPECT_EQ(plain("Failed"), "Failed");
}

} // namespace
} // namespace vantor::cli
