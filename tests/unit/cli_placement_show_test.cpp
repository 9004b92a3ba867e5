/*
 * Checks the text of the placement detail page from the inside out: word folding, wrapping under a
 * label, the image and time rows, and last the bordered page drawn from a StatusView. The row
 * tests compare whole lines, so the wording and the 12-column label are both fixed by them. The
 * page tests measure display width instead of length, because bytes, characters and terminal
 * columns differ for borders, wide runes and colour escapes. Fixtures start almost empty and a
 * test sets the fields whose rows it wants, which also shows what disappears when a field is
 * unset.
 */
#include "cli/placement/show.h"
#include "term/palette.h"
#include "term/width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::cli {
namespace {

using apitypes::Placement;

// Keeps empty pieces, so a page ending in a newline yields a last line of width 0, and the width
// checks below would then fail.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

// Dereferences the parse result unchecked, so the text must be valid RFC 3339.
Timestamp at(const char *text) {
  return *parseRFC3339(text);
}

TEST(FoldValue, GreedyWordWrap) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> want;
  };
  // Text of blanks alone gives one empty line, not an empty list. In "x abcdefgh" at 4 columns the
  // long word does not fit beside x, so x stands alone and the word is then cut into fours.
  const Case cases[] = {
      {"a bb ccc", 4, {"a bb", "ccc"}},
      {"a   bb\t ccc", 8, {"a bb ccc"}}, // runs of blanks become one
      {"", 5, {""}},
      {"   ", 5, {""}},
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"abcdefghij x", 4, {"abcd", "efgh", "ij x"}}, // the last piece goes on as the line
      {"x abcdefgh", 4, {"x", "abcd", "efgh"}},
      {"日本語 ab", 4, {"日本", "語", "ab"}}, // wide runes count two columns
  };
  for (const Case &c : cases)
    EXPECT_EQ(foldValue(c.text, c.width), c.want) << c.text;
}

TEST(WrapUnderLabel, FoldsValuesUnderTheLabelElseHardWraps) {
  // Nine letters and three blanks make the 12 columns of the label.
  const std::string label = "Arguments   ";
  EXPECT_EQ(wrapUnderLabel({label + "short", "x"}, 40), label + "short\nx");
  // 24 columns less the 12 of the label leave 12: "one two three" needs 13 and breaks after two,
  // while "three four" needs 10 and "five six" 8.
  EXPECT_EQ(wrapUnderLabel({label + "one two three four five six"}, 24),
            label + "one two\n            three four\n            five six");
  // Below 20 columns, or a line of at most 12 bytes: hard-wrapped.
  EXPECT_EQ(wrapUnderLabel({label + "one two"}, 10), "Arguments \n  one two");
  EXPECT_EQ(wrapUnderLabel({"abcdefgh"}, 3), "abc\ndef\ngh");
  // Width 0 acts like width 1, so each cut still takes a character.
  EXPECT_EQ(wrapUnderLabel({"abc"}, 0), "a\nb\nc");
  // A label of multi-byte characters is still 12 characters.
  const std::vector<std::string> folded =
      splitLines(wrapUnderLabel({"RESOURCES · used / booked · a-very-long-pod-name"}, 30));
  // The label is "RESOURCES · ", 12 characters but 13 bytes, since the dot takes two. Counting
  // bytes would end the label one character early. The pod name has 20 columns and only 18 are
  // left, so it moves down.
  EXPECT_EQ(folded[0], "RESOURCES · used / booked ·");
  for (const std::string &line : folded)
    EXPECT_LE(term::displayWidth(line), 30) << line;
}

TEST(HardWrap, KeepsEscapesWithTheirPiece) {
  // Escapes take up no columns, and joining the pieces gives back the input.
  EXPECT_EQ(hardWrap("\x1b[1mabcd\x1b[0m", 2),
            (std::vector<std::string>{"\x1b[1mab", "cd\x1b[0m"}));
  EXPECT_EQ(hardWrap("", 3), std::vector<std::string>{""});
  // A rune two columns wide cannot fit in one; it goes out whole, one to a piece, and is never
  // split into bytes.
  EXPECT_EQ(hardWrap("日本", 1), (std::vector<std::string>{"日", "本"}));
}

// Sets both serving and status, since the tests write through p.serving-> and p.status-> without
// checking them.
Placement servingPlacement() {
  Placement p;
  p.name = "qwen";
  p.serving = apitypes::Serving{};
  p.serving->image = "img:v1";
  p.status = apitypes::PlacementStatus{};
  return p;
}

TEST(ImageLines, Provenance) {
  Placement p = servingPlacement();
  EXPECT_TRUE(imageLines(p).empty());

  p.serving->imageTag = "v1";
  EXPECT_EQ(imageLines(p), std::vector<std::string>{"From tag    v1 (pinned)"});

  apitypes::ImageUpdate update;
  update.tag = "v1";
  update.latest = "sha256:new";
  update.available = true;
  p.status->imageUpdate = update;
  // The empty fourth field is the missing digest, which makes the running row say "pulling".
  p.status->runningImages = {{"qwen-0", "init", "img", ""}}; // the only one: listed
  p.status->imagePullFailed = apitypes::ImagePullFailure{"ErrImagePull", "img:v1", "", {}};
  p.status->previousImage = "img:v0";
  const std::string updateLine = "Update      v1 now names sha256:new - take it: "
                                 "vantor placement update qwen --image-latest";
  EXPECT_EQ(imageLines(p), (std::vector<std::string>{
                               "From tag    v1 (pinned)",
                               updateLine,
                               "Running     pulling",
                               "PULL FAILED ErrImagePull: img:v1",
                               "Previous    img:v0 (vantor placement rollback qwen)",
                           }));

  p.status->imageUpdate->available = false;
  p.status->imagePullFailed.reset();
  p.status->previousImage.clear();
  // The row takes the digests of the main containers, names each once and sorts them, so b, a, b
  // becomes a, b. More than one digest is marked as a rollout, and the sidecar is left out.
  p.status->runningImages = {{"a", "main", "img", "sha256:b"},
                             {"b", "main", "img", "sha256:a"},
                             {"b", "main", "img", "sha256:b"},
                             {"c", "sidecar", "img", "sha256:c"}};
  EXPECT_EQ(imageLines(p), (std::vector<std::string>{
                               "From tag    v1 (pinned)",
                               "Update      none (v1 unchanged)",
                               "Running     (rollout) sha256:a, sha256:b",
                           }));
  // An error takes the place of the update row.
  p.status->imageUpdate->error = "registry unreachable";
  // Two entries and neither is a main container, so there is no running row, unlike the single
  // init entry above.
  p.status->runningImages = {{"c", "sidecar", "img", "sha256:c"}, {"d", "sidecar", "img", "x"}};
  EXPECT_EQ(imageLines(p), (std::vector<std::string>{"From tag    v1 (pinned)",
                                                     "Tag check   registry unreachable"}));
}

TEST(TimelineLines, FixedOrderOfSetTimes) {
  Placement p = servingPlacement();
  EXPECT_TRUE(timelineLines(p).empty());
  apitypes::PlacementTimeline timeline;
  timeline.runningAt = at("2026-03-01T10:05:00Z");
  timeline.restartedAt = at("2026-03-02T08:00:00+02:00");
  timeline.releasedAt = at("2026-03-03T00:00:00Z");
  p.status->timeline = timeline;
  // Rows do not follow the clock: Restarted comes first though Running is a day earlier. The
  // +02:00 offset is printed as parsed, not turned into UTC.
  EXPECT_EQ(timelineLines(p), (std::vector<std::string>{"Restarted   2026-03-02T08:00:00+02:00",
                                                        "Running     2026-03-01T10:05:00Z",
                                                        "Released    2026-03-03T00:00:00Z"}));
}

// The header box of a view holding only the placement.
std::vector<std::string> headerOf(const Placement &p, int width = 100) {
  StatusView view;
  view.placement = p;
  view.snapshot = true;
  const std::vector<std::string> lines = splitLines(renderPlacementShow(width, view));
  std::vector<std::string> header;
  // Skips the top border and stops at the first bottom corner, so only the first box is read. The
  // corner is sought at the start of the raw line, where a colour escape in front would hide it.
  for (std::size_t i = 1; i < lines.size() && lines[i].rfind("└", 0) != 0; ++i)
    header.push_back(std::string(term::stripEscapes(lines[i])));
  return header;
}

// Compares from the left border on, so row is a prefix and the padding and right border can be
// left out.
bool has(const std::vector<std::string> &lines, const std::string &row) {
  for (const std::string &line : lines)
    if (line.rfind("│ " + row, 0) == 0) return true;
  return false;
}

TEST(RenderPlacementShow, HeaderRows) {
  Placement p;
  p.name = "box";
  p.replicas = 3;
  p.desiredState = "Suspended";
  p.serving = apitypes::Serving{};
  p.serving->workspace = apitypes::Workspace{"50Gi", ""};
  p.idlePolicy = apitypes::IdlePolicy{"suspend", "30m"};
  p.externalRef = apitypes::ExternalRef{"jira", "", "ann"};
  p.schedule = apitypes::Schedule{std::nullopt, at("2026-05-01T00:00:00Z")};
  p.gatewayModel = apitypes::GatewayModel{"embedding", {}};
  // The Desired row needs 99 columns, more than a page of the default 100 has between its borders,
  // so it would be folded there.
  std::vector<std::string> h = headerOf(p, 200);
  EXPECT_TRUE(has(h, "box  -"));
  // An empty flavor leaves its place blank, hence the extra space before the dot.
  EXPECT_TRUE(has(h, "Capacity     · 3 replica(s)"));
  EXPECT_TRUE(has(h, "Mode        embedding"));
  EXPECT_TRUE(has(h, "Profile     workspace"));
  EXPECT_TRUE(has(h, "Desired     Suspended - no capacity held, no GPU hours; the workspace volume "
                     "is kept (storage only)"));
  EXPECT_TRUE(has(h, "Idle        suspend after 30m without activity"));
  EXPECT_TRUE(has(h, "External    jira//ann"));
  EXPECT_TRUE(has(h, "Schedule    - → 2026-05-01T00:00:00Z"));
  EXPECT_TRUE(has(h, "Teams       -"));
  // Teams shows a dash when empty, but these labels must not start a row at all.
  for (const char *absent : {"Reservation", "Service", "Status", "Download", "Gateway", "Exposed"})
    EXPECT_FALSE(has(h, absent)) << absent;

  p.externalRef = apitypes::ExternalRef{"jira", "", ""};
  // The action decides: with "none" the Idle row goes, although the 30m is still set.
  p.idlePolicy->action = "none";
  p.schedule = apitypes::Schedule{};
  // Even an empty status brings in the Reservation row, with a dash.
  p.status = apitypes::PlacementStatus{};
  p.status->exposeURL = "https://x.example";
  p.status->idle = apitypes::IdleStatus{};
  p.status->download = apitypes::DownloadStatus{};
  p.status->download->percent = 42;
  h = headerOf(p);
  EXPECT_TRUE(has(h, "External    jira"));
  EXPECT_FALSE(has(h, "Idle"));
  EXPECT_TRUE(has(h, "Schedule    standing"));
  EXPECT_TRUE(has(h, "Exposed     https://x.example (password gate)"));
  EXPECT_TRUE(has(h, "Reservation -"));
  EXPECT_TRUE(has(h, "Download    (42 %)"));
}

TEST(RenderPlacementShow, BoxesSpanTheWidthOrDropTheBorder) {
  Placement p = servingPlacement();
  p.status->warnings = {"first", "second"};
  StatusView view;
  view.placement = p;
  view.snapshot = true;
  // At 8 columns each line still fills the width exactly; at 7 the border is gone and lines may be
  // shorter.
  for (int width : {8, 40, 100}) {
    const std::vector<std::string> lines = splitLines(renderPlacementShow(width, view));
    for (const std::string &line : lines)
      EXPECT_EQ(term::displayWidth(line), width) << width << ": " << line;
  }
  const std::string narrow = renderPlacementShow(7, view);
  EXPECT_EQ(narrow.find("│"), std::string::npos);
  for (const std::string &line : splitLines(narrow))
    EXPECT_LE(term::displayWidth(line), 7) << line;
  const std::string text = renderPlacementShow(100, view);
  EXPECT_NE(text.find("│ - first"), std::string::npos);

  // In colour the widths stay; border, titles and text take their styles.
  const term::Palette palette = term::Palette::make(term::ColorLevel::TrueColor, true);
  // The view holds a pointer, so the palette has to outlive the renders.
  view.color = true;
  view.palette = &palette;
  p.status->phase = "Failed";
  // The view has its own copy of the placement, so the new phase has to be assigned again.
  view.placement = p;
  const std::string colored = renderPlacementShow(60, view);
  for (const std::string &line : splitLines(colored))
    EXPECT_EQ(term::displayWidth(line), 60) << line;
  EXPECT_EQ(colored.rfind(palette.subtle.start() + "┌", 0), 0u);
  // The Failed style opens straight after the name, with no reset between them.
  EXPECT_NE(colored.find(palette.title.start() + "qwen  " + palette.bad.start() + "Failed"),
            std::string::npos);
  EXPECT_NE(colored.find(palette.muted.start() + "- first"), std::string::npos);
  // text is the uncoloured page, rendered before the phase was changed.
  EXPECT_NE(text.find("│ Endpoint    none (no model)"), std::string::npos);
  EXPECT_NE(text.find("│ no pods yet"), std::string::npos);
}

} // namespace
} // namespace vantor::cli
