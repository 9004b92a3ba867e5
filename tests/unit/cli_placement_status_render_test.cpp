/*
 * Checks the renderer of the live status screen and of its snapshot form, from whole screens down
 * to the small formatters. The fixtures build a StatusView with a fixed now, so ages and stale
 * marks are the same on each run; renderStatus turns it into text, which is split into lines and
 * measured in columns. The screen tests fix line count, width and the last rows, and the later
 * ones the resource rows, GPU band and status line that such a screen shows. A missing measurement
 * comes as an empty optional in the metrics or as NaN in a series, and neither may be read as
 * zero.
 */
#include "cli/placement/status_render.h"
#include "term/palette.h"
#include "term/width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantor::cli {
namespace {

using namespace std::chrono_literals;
using apitypes::PodGPU;
using apitypes::PodMetrics;

// A missing sample in a series. NaN is not equal to itself, so checks for it use std::isnan and
// not EXPECT_EQ.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
// A fixed instant well away from TimePoint{}, which downloadLine treats as an unknown time.
const TimePoint kNow = TimePoint{} + std::chrono::hours(24 * 365 * 56);

// Text with n newlines gives n + 1 lines, so a screen that ended in a newline would count one line
// above its height.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

bool contains(const std::vector<std::string> &lines, std::string_view piece) {
  for (const std::string &line : lines)
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

// Gives the first match or -1; callers check the result before they index with it.
int lineOf(const std::vector<std::string> &lines, std::string_view piece) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(piece) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// For used and compute, nullopt means not measured, which is shown differently from a measured 0.
PodGPU gpu(std::string card, std::int32_t booked, std::optional<std::int32_t> used,
           std::optional<std::int32_t> compute, bool shared = false) {
  PodGPU g;
  g.card = std::move(card);
  g.bookedMemoryMiB = booked;
  g.usedMemoryMiB = used;
  g.computePercent = compute;
  g.shared = shared;
  return g;
}

// The figures give round shares: 12288 of 24576 MiB is 50%, 1500 of 2000 millicores 75%, 8192 of
// 16384 MiB 50% and 5 of 50 GiB 10%. The volume source is marked stale although a volume is
// present, so the status line lists it as not measured while its row still has numbers.
PodMetrics fullMetrics() {
  PodMetrics m;
  m.pod = "chat-7f9c-0";
  m.gpus = {gpu("gpu0", 24576, 12288, 40)};
  m.cpu = apitypes::PodCPU{1500, 2000, 4000};
  // The last field is the limit, and 0 is printed as "limit -".
  m.memory = apitypes::PodMemory{8192, 16384, 0};
  m.network = apitypes::PodNetwork{2048, 1048576, 10};
  apitypes::PodVolume volume;
  volume.claim = "ws";
  volume.usedBytes = 5LL << 30;
  volume.capacityBytes = 50LL << 30;
  m.volumes = {volume};
  m.sources = {{"gpu", "ok", "", std::nullopt}, {"volume", "stale", "no reply", std::nullopt}};
  return m;
}

// Gives a running placement with the last pod selected. Without withSeries the series stay unset,
// so no sparklines can be drawn.
StatusView liveView(int pods, bool withSeries) {
  StatusView view;
  apitypes::Placement p;
  p.name = "chat";
  p.model = "org/model";
  p.flavor = "l4-1";
  p.replicas = pods;
  apitypes::PlacementResources resources;
  resources.cardCount = 1;
  resources.memoryGiB = 24;
  p.resources = resources;
  apitypes::PlacementStatus status;
  status.phase = "Running";
  status.message = "serving";
  status.warnings = {"one", "two"};
  p.status = status;
  view.placement = p;
  for (int i = 0; i < pods; ++i) {
    apitypes::Pod pod;
    pod.name = "chat-deploy-" + std::to_string(i);
    pod.phase = "Running";
    pod.ready = "1/1";
    pod.gpu = {gpu("gpu0", 24576, 12288, std::nullopt)};
    view.pods.push_back(pod);
  }
  // With no pods the index is 0 and points at nothing, so the renderer cannot use it unchecked.
  view.selected = pods > 0 ? pods - 1 : 0;
  view.metrics = fullMetrics();
  view.now = kNow;
  // Three seconds old is recent enough to carry no stale mark.
  view.fetchedAt = kNow - 3s;
  view.follow = true;
  view.logSource = "main";
  view.graph = true;
  view.windowLabel = "15m + live";
  for (int i = 0; i < 50; ++i)
    view.lines.push_back("log line " + std::to_string(i));
  if (withSeries) {
    SeriesMap series;
    for (int i = 0; i < 180; ++i) {
      // The last sample, 179 % 100 = 79, is the 79% in the band's title. Memory ends at 12000 +
      // 179 = 12179 MiB, which prints as 11.9 GiB.
      series["gpu0.compute"].push_back(i % 100);
      series["gpu0.memory"].push_back(12000 + i);
      // One sample in seven is a gap, but the last is not: 179 is 7 * 25 + 4.
      series["cpu"].push_back(i % 7 == 0 ? kGap : 1500);
      series["network.rx"].push_back(2048.0 * i);
    }
    view.series = series;
  }
  return view;
}

// Checks widths only, despite the name; callers compare the number of lines themselves.
void expectExactSize(const std::vector<std::string> &lines, int width) {
  for (const std::string &line : lines)
    EXPECT_EQ(term::displayWidth(line), width) << "[" << line << "]";
}

TEST(RenderStatus, LiveScreensFillTheTerminalExactly) {
  struct Case {
    int width, height, pods;
    // band expects the GPU charts, compact the shortened resource rows, and window a pod list that
    // shows just a part of the pods.
    bool band, compact, window;
  };
  const Case cases[] = {
      {80, 24, 10, false, true, true},  // no band below 34 lines; many pods get a window
      {80, 24, 1, false, false, false}, // one pod fits without shortening
      {120, 40, 8, true, false, false}, // room for the GPU band
      {120, 40, 3, true, false, false}, {30, 12, 0, false, true, false}, // the smallest live screen
      {200, 60, 0, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pods " << c.pods);
    const StatusView view = liveView(c.pods, true);
    const std::vector<std::string> lines = splitLines(renderStatus(c.width, c.height, view));
    // An ASSERT, because the checks below index the lines from the bottom.
    ASSERT_EQ(static_cast<int>(lines.size()), c.height);
    expectExactSize(lines, c.width);
    EXPECT_EQ(contains(lines, "GPU gpu0 · compute ▲ 79% · memory ▼ 11.9 GiB · 15m + live"), c.band);
    EXPECT_EQ(contains(lines, "shown · tab switches pod"), c.window);
    EXPECT_EQ(lineOf(lines, "ENGINE LOG · follow · main") >= 0, true);
    // pad cuts with an ellipsis as well as filling up, so the same text serves for 30 and for 200
    // columns.
    EXPECT_EQ(lines[c.height - 2],
              pad("refreshed 3s ago · not measured: volume · q quit · ⇥ pod · p pause · f follow "
                  "· r refresh",
                  c.width));
    EXPECT_EQ(lines[c.height - 1],
              pad("volume: stale no reply · 2 warning(s) - vantor placement show chat", c.width));
    if (c.pods > 0) {
      EXPECT_TRUE(contains(lines, "▸ "));
    }
    // The newest log line sits just above the status line.
    EXPECT_EQ(lines[c.height - 3].rfind("log line 49", 0), 0u);
    // The compact layout labels this row "gpu0" without "mem", so the longer label is the sign of
    // the full one.
    EXPECT_EQ(contains(lines, "gpu0 mem"), !c.compact);
  }
}

TEST(RenderStatus, PodWindowKeepsTheSelectedPodInView) {
  // The first, a middle and the last pod, so both ends of the window are tried.
  for (int selected : {0, 4, 9}) {
    StatusView view = liveView(10, false);
    view.selected = selected;
    const std::vector<std::string> lines = splitLines(renderStatus(80, 24, view));
    const int title = lineOf(lines, "PODS · ");
    ASSERT_GE(title, 0);
    EXPECT_NE(lines[title].find("/10 shown · tab switches pod"), std::string::npos);
    const int marked = lineOf(lines, "▸ ");
    // Being below the title also rules out -1, the answer for no match.
    ASSERT_GT(marked, title);
    // In the window names are cut to what follows the last dash, so chat-deploy-4 is looked for as
    // "…4". The blank after it keeps a longer ending from matching.
    EXPECT_NE(lines[marked].find("…" + std::to_string(selected) + " "), std::string::npos);
  }
}

TEST(RenderStatus, TooSmallShowsOnlyTheNotice) {
  const StatusView view = liveView(2, true);
  // One row too few, one column too few, and a width at which even the notice is cut; 30 by 12 is
  // the smallest size that still gets the full screen.
  for (auto [w, h] : {std::pair{80, 11}, {29, 40}, {6, 20}}) {
    const std::vector<std::string> lines = splitLines(renderStatus(w, h, view));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], pad("Terminal too small; resize for resources and engine log", w));
    EXPECT_EQ(lines[1], pad(statusLine(view), w));
  }
  // With a single row just one of the two lines fits.
  EXPECT_EQ(splitLines(renderStatus(80, 1, view)).size(), 1u);
}

TEST(RenderStatus, SnapshotListsEverything) {
  StatusView view = liveView(3, false);
  view.snapshot = true;
  view.lines.clear();
  view.follow = false;
  view.lastErr = "boom";
  // The height of 18 does not bind a snapshot: it prints 20 lines.
  const std::vector<std::string> lines = splitLines(renderStatus(100, 18, view));
  expectExactSize(lines, 100);
  // Compared as prefixes, since rules, bars and padding fill the rest of each line.
  const std::vector<std::string> want = {
      "chat  Running ─",
      "model org/model",
      "l4-1 · 3 replica(s) · per replica 1 GPU · 24.0 GiB",
      "reservation -",
      "status serving",
      "PODS · 3 total · phase / ready / restarts / GPU used-booked ─",
      "  chat-deploy-0 · Running · 1/1 r0 · GPU 12.0 GiB / 24.0 GiB (50%)",
      "  chat-deploy-1 · Running",
      "▸ chat-deploy-2 · Running",
      "RESOURCES · used / booked · selected pod ─",
      "gpu0 mem  [",
      "  compute [",
      "cpu       [",
      "memory    [",
      "pv        [",
      "network   ",
      "refreshed 3s ago · not measured: volume",
      "error: boom",
      "volume: stale no reply",
      "2 warning(s) - vantor placement show chat",
  };
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(lines[i].rfind(want[i], 0), 0u) << i << ": " << lines[i];
  EXPECT_EQ(lines[16].find("q quit"), std::string::npos);
}

TEST(RenderStatus, ColourKeepsWidthsAndMutesTheLiveScreen) {
  const term::Palette palette = term::Palette::make(term::ColorLevel::TrueColor, true);
  StatusView view = liveView(2, true);
  view.color = true;
  view.palette = &palette;
  const std::string text = renderStatus(100, 30, view);
  const std::vector<std::string> lines = splitLines(text);
  // Colour may add escapes but neither lines nor columns.
  ASSERT_EQ(lines.size(), 30u);
  expectExactSize(lines, 100);
  // The screen opens in the muted style, and the warn and accent styles must still turn up inside
  // it.
  EXPECT_EQ(lines[0].rfind(palette.muted.start(), 0), 0u);
  EXPECT_NE(text.find(palette.warn.start()), std::string::npos);
  EXPECT_NE(text.find(palette.accent.render("Running")), std::string::npos);
}

TEST(ResourceLines, RowsAndLayout) {
  StatusView view = liveView(1, true);
  std::vector<std::string> lines = resourceLines(120, view);
  const std::vector<std::string> texts = {
      "12.0 GiB / 24.0 GiB (50%)",
      "40% load / 100% booked",
      "1.50 cores / 2.00 cores booked (75%) · limit 4.00 cores",
      "8.0 GiB / 16.0 GiB booked (50%) · limit -",
      "5.0 GiB / 50.0 GiB (10%) · ws",
      "↓ 2 kB/s ↑ 1.0 MB/s (10s avg)",
  };
  ASSERT_EQ(lines.size(), texts.size());
  // avail = 120 - 55 = 65: sparklines of (65-10)/3 = 18 -> 16 cells, bars of 65-16-12 = 37 -> 34.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The columns are 10 of label, 34 of bar, a blank, 16 of sparkline, a blank and the text. The
    // 55 taken off above equals the width of the cpu text, the longest of the six.
    EXPECT_EQ(term::displayWidth(lines[i]), 10 + 34 + 1 + 16 + 1 + term::displayWidth(texts[i]))
        << lines[i];
    EXPECT_NE(lines[i].find(texts[i]), std::string::npos) << lines[i];
  }
  // Without its two brackets the 34-column bar has 32 cells; 50% fills 16 and the next one is
  // empty.
  EXPECT_EQ(lines[0].rfind("gpu0 mem  [" + term::repeatText("█", 16) + "░", 0), 0u);

  // Without history, no sparklines: bars of min(65 - 11, 34). Series that hold no key at all
  // (metrics without history) are no history either.
  for (const std::optional<SeriesMap> &none :
       {std::optional<SeriesMap>(), std::optional(SeriesMap{})}) {
    view.series = none;
    lines = resourceLines(120, view);
    EXPECT_EQ(term::displayWidth(lines[2]), 10 + 35 + term::displayWidth(texts[2]));
    // The network row has no bar, so 35 blanks (34 and the gap) keep its text in line with the
    // others.
    EXPECT_EQ(lines.back(), "network   " + std::string(35, ' ') + texts.back());
  }
  // Narrow: neither bars nor sparklines.
  lines = resourceLines(60, view);
  // This row is 10 + 55 = 65 columns, so resourceLines does not cut text to the width it is given.
  EXPECT_EQ(lines[2], "cpu       " + texts[2]);

  view.compact = true;
  lines = resourceLines(60, view);
  // Compact layout puts load and memory of a card on one row.
  EXPECT_EQ(lines[0], "gpu0      12.0 GiB / 24.0 GiB (50%) · compute 40%");
  // Once the card is shared, the 40% is still in the metrics but must no longer be shown.
  view.metrics->gpus[0].shared = true;
  EXPECT_EQ(resourceLines(60, view)[0],
            "gpu0      12.0 GiB / 24.0 GiB (50%) · compute - (card shared)");
}

TEST(ResourceLines, MissingValuesSayWhy) {
  StatusView view;
  std::vector<ResourceRow> rows = resourceRows(view);
  // One row for the cards, then cpu, memory and volume. The network line is no ResourceRow;
  // resourceLines adds it at the end.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "- (GPU inventory unavailable)");
  EXPECT_EQ(rows[1].text, "- (not measured)");
  EXPECT_EQ(rows[3].text, "- (not measured)");
  EXPECT_EQ(resourceLines(100, view).back(),
            "network   " + std::string(35, ' ') + "- (not measured)");

  // Cards booked but not yet measured: two rows per card, both "not measured".
  apitypes::Placement p;
  p.resources = apitypes::PlacementResources{};
  p.resources->cardCount = 2;
  view.placement = p;
  rows = resourceRows(view);
  // Two rows for each of two cards and the three others: 2 * 2 + 3 = 7.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[2].label, "gpu1 mem");
  EXPECT_EQ(rows[3].label, "  compute");
  // -1 stands for "not measured" and so stays apart from a real 0; the ceiling is set all the
  // same.
  EXPECT_EQ(rows[3].used, -1);
  EXPECT_EQ(rows[3].ceiling, 100);

  // No cards, but the metrics list GPUs: one summed row; a card without a value makes it "-".
  view.placement.reset();
  view.metrics = PodMetrics{};
  view.metrics->gpus = {gpu("a", 1024, 512, std::nullopt), gpu("b", 1024, 512, std::nullopt)};
  // 512 + 512 MiB used of 1024 + 1024 booked.
  EXPECT_EQ(resourceRows(view)[0].text, "1.0 GiB / 2.0 GiB booked (50%)");
  view.metrics->gpus[1].usedMemoryMiB.reset();
  EXPECT_EQ(resourceRows(view)[0].text, "- / 2.0 GiB booked");
  // This source state turns "not measured" into the firm statement that there is no volume.
  view.metrics->sources = {{"volume", "notApplicable", "", std::nullopt}};
  EXPECT_EQ(resourceRows(view)[3].text, "- (no persistent volume)");
}

TEST(GpuBand, PicksWhatHistoryThereIs) {
  StatusView view = liveView(1, true);
  std::vector<std::string> band = gpuBand(40, view);
  // One title and four chart rows; the count stays the same without history.
  ASSERT_EQ(band.size(), 5u);
  EXPECT_EQ(band[0], "GPU gpu0 · compute ▲ 79% · memory ▼ 11.9 GiB · 15m + live");
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(term::displayWidth(band[i]), 40);

  // A shared card has no compute history: memory over four rows.
  view.metrics->gpus[0].shared = true;
  view.series->erase("gpu0.compute");
  // With no label the title ends in the word "history".
  view.windowLabel.clear();
  band = gpuBand(40, view);
  EXPECT_EQ(band[0],
            "GPU gpu0 · memory ▲ 11.9 GiB (shared card, compute not attributable) · history");
  EXPECT_NE(band[4].find("⣿"), std::string::npos); // grows from the bottom

  view.series->clear();
  // The chart rows are still there, as empty strings, so the band keeps its height.
  EXPECT_EQ(gpuBand(40, view),
            (std::vector<std::string>{"GPU gpu0 · no history yet (history)", "", "", "", ""}));
  view.metrics->gpus.clear();
  EXPECT_EQ(gpuBand(40, view)[0], "GPU · no card measured");
}

TEST(StatusLine, AgeStaleMarkAndPause) {
  StatusView view;
  view.now = kNow;
  // No fetch time has been set yet, which reads as loading and not as a huge age.
  EXPECT_EQ(statusLine(view), "loading · q quit · ⇥ pod · p pause · f follow · r refresh");
  view.snapshot = true;
  // The stale mark starts above 20 seconds: 20 is still fresh, 21 is not.
  view.fetchedAt = kNow - 20s;
  EXPECT_EQ(statusLine(view), "refreshed 20s ago");
  view.fetchedAt = kNow - 21s;
  EXPECT_EQ(statusLine(view), "refreshed 21s ago (stale)");
  view.fetchedAt = kNow - 5min;
  EXPECT_EQ(statusLine(view), "refreshed 5m ago (stale)");
  view.paused = true;
  view.metrics = PodMetrics{};
  // The timeout and the stale source are listed, the one marked ok is not. PAUSED takes the place
  // of the age, so the five minutes are not shown.
  view.metrics->sources = {{"gpu", "timeout", "x", std::nullopt},
                           {"cpu", "ok", "", std::nullopt},
                           {"net", "stale", "", std::nullopt}};
  EXPECT_EQ(statusLine(view), "PAUSED · not measured: gpu,net");
}

TEST(Formatters, SmallTexts) {
  // 0.1% would round to 0 and 99.5% to 100; the signs keep a plain 0% and 100% for exact values.
  EXPECT_EQ(gaugePercent(1, 1000), " (<1%)");
  EXPECT_EQ(gaugePercent(995, 1000), " (>99%)");
  // A zero total or an unmeasured value gives no percentage at all, which also avoids dividing by
  // zero.
  EXPECT_EQ(gaugePercent(0, 0), "");
  EXPECT_EQ(gaugePercent(-1, 10), "");
  EXPECT_EQ(gaugePercent(0, 10), " (0%)");
  EXPECT_EQ(gaugePercent(1000, 1000), " (100%)");
  // Use above the booking is not capped at 100.
  EXPECT_EQ(gaugePercent(3, 2), " (150%)");

  // Keeps what follows the last dash, but leaves the name whole if there is no dash or nothing on
  // one side of it.
  for (auto [name, want] :
       std::initializer_list<std::pair<const char *, const char *>>{{"web-7f9c", "…7f9c"},
                                                                    {"web", "web"},
                                                                    {"web-", "web-"},
                                                                    {"-web", "-web"},
                                                                    {"a-b-c", "…c"},
                                                                    {"", ""}})
    EXPECT_EQ(shortPodName(name), want) << name;

  // Cut down to the largest whole unit, with hours as the top one: 3599 s is 59m, and 50h does not
  // become days.
  for (auto [d, want] : std::initializer_list<std::pair<Duration, const char *>>{
           {0s, "0s"}, {59900ms, "59s"}, {60s, "1m"}, {3599s, "59m"}, {3600s, "1h"}, {50h, "50h"}})
    EXPECT_EQ(shortDuration(d), want);

  EXPECT_EQ(pad("abc", 5), "abc  ");
  // The ellipsis takes one of the four columns, so three letters are left.
  EXPECT_EQ(pad("abcdef", 4), "abc…");
  EXPECT_EQ(pad("▸ ab", 3), "▸ …");
  EXPECT_EQ(pad("abc", 0), "");

  // The shared mark wins over the measured 40%.
  EXPECT_EQ(computeGauge(gpu("g", 1, 1, 40, true)).text, "- shared card, load not attributable");
  EXPECT_EQ(computeGauge(gpu("g", 1, 1, std::nullopt)).text, "- (not measured)");
  // Not marked as shared, whatever the variable's name says: it books a 50% share, and that share
  // replaces 100 as the total.
  PodGPU shared = gpu("g", 1, 1, 30);
  shared.bookedComputeShare = 50;
  const Gauge g = computeGauge(shared);
  EXPECT_EQ(g.used, 30);
  EXPECT_EQ(g.total, 50);
  EXPECT_EQ(g.text, "30% load / 50% booked");
  EXPECT_EQ(computeGauge(gpu("g", 1, 1, 30)).text, "30% load / 100% booked");

  const std::vector<double> values = {10, 42.4, kGap};
  // The trailing gap is skipped, so 42.4 is the last value: 42% as a share, and as MiB 0.04 GiB,
  // which prints as 0.0.
  EXPECT_EQ(lastPercent(values), "42%");
  EXPECT_EQ(lastMiB(values), "0.0 GiB");
  EXPECT_EQ(lastPercent({}), "-");
  EXPECT_EQ(lastMiB(std::vector<double>{kGap}), "-");

  apitypes::PlacementResources r;
  r.cardCount = 2;
  r.memoryGiB = 48;
  EXPECT_EQ(bookedPerReplica(r), "2 GPU · 48.0 GiB");
  // The text in gpus takes the place of the card count, the compute share is added at the end, and
  // 120 GiB is written without a decimal while 48 has one.
  r.gpus = "0.5";
  r.computeShare = 50;
  r.memoryGiB = 120;
  EXPECT_EQ(bookedPerReplica(r), "0.5 GPU · 120 GiB · 50% compute");
}

TEST(Formatters, DownloadLine) {
  using apitypes::DownloadStatus;
  struct Case {
    DownloadStatus d;
    std::string want;
  };
  // A measurement 30 s old adds no note; one 3 minutes old is reported with its age.
  const Timestamp fresh{kNow - 30s, 0};
  const Timestamp old{kNow - 3min, 0};
  // A percentage of 0 is printed only beside both sizes. Without them it cannot be told from an
  // unset one, so the line falls back to the other fields, or to "in progress".
  const Case cases[] = {
      {{"", "", 42, "", "", std::nullopt}, "(42 %)"},
      {{"", "", 0, "", "", std::nullopt}, "in progress"},
      {{"3 GB", "", 0, "", "", std::nullopt}, "3 GB"},
      {{"", "14 GB", 0, "", "", std::nullopt}, "- / 14 GB"},
      {{"3 GB", "14 GB", 0, "80 MB/s", "2m", std::nullopt}, "3 GB / 14 GB (0 %), 80 MB/s, ETA 2m"},
      {{"", "", 0, "", "5m", fresh}, "ETA 5m"},
      {{"", "", 0, "", "", old}, "in progress (measured 3m ago - stalled?)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(downloadLine(c.d, kNow), c.want);
  EXPECT_EQ(downloadLine(std::nullopt, kNow), "");
  // Without a known now there is no age to work out, so the stalled note is left out.
  EXPECT_EQ(downloadLine(cases[6].d, TimePoint{}), "in progress");
}

TEST(Formatters, VolumeRow) {
  PodMetrics m;
  EXPECT_EQ(volumeRow(m, false).text, "- (not measured)");
  m.sources = {{"volume", "notApplicable", "", std::nullopt}};
  // The source's notApplicable counts only if the second argument is true.
  EXPECT_EQ(volumeRow(m, false).text, "- (not measured)");
  EXPECT_EQ(volumeRow(m, true).text, "- (no persistent volume)");
  EXPECT_EQ(volumeRow(m, true).series, "");

  apitypes::PodVolume a;
  a.claim = "data";
  m.volumes = {a, a, a};
  VolumeRow row = volumeRow(m, true);
  // The first volume is named and the others are counted: 3 - 1 = 2 more. Its claim also forms the
  // series key.
  EXPECT_EQ(row.text, "- no volume stats · data · +2 more");
  EXPECT_EQ(row.series, "volume.data");
  EXPECT_EQ(row.usedMiB, -1);

  m.volumes.resize(1);
  m.volumes[0].usedBytes = 1LL << 30;
  m.volumes[0].capacityBytes = 400LL << 30;
  m.volumes[0].sharedFilesystem = true;
  m.volumes[0].requestedBytes = 10LL << 30;
  row = volumeRow(m, true);
  // 1 of 400 GiB is 0.25%, hence "<1%". On a shared filesystem the capacity is the node's, so the
  // size of the claim is added.
  EXPECT_EQ(row.text, "1.0 GiB / 400 GiB (<1%) · data · node fs, claim 10.0 GiB");
  // Bytes go in and MiB come out: 2^30 bytes are 1024 MiB.
  EXPECT_EQ(row.usedMiB, 1024);
  EXPECT_EQ(row.capacityMiB, 400 * 1024);
}

TEST(SeriesRing, SeedAndSampleKeepTheNewest) {
  SeriesRing ring;
  // Absent input must change nothing, neither the data nor the seeded mark.
  ring.seed(std::nullopt);
  ring.sample(std::nullopt);
  EXPECT_TRUE(ring.data.empty());
  EXPECT_FALSE(ring.seeded);

  apitypes::PodMetricsHistory history;
  ring.seed(history);
  EXPECT_FALSE(ring.seeded); // no series, nothing loaded

  apitypes::MetricSeries cpu{"cpu", "millicores", {}};
  // The ring keeps 180 of the 200 samples, so 0 to 19 drop out and 20 is at the front. The absent
  // last value is stored as NaN and keeps its place in time.
  for (int i = 0; i < 200; ++i)
    cpu.values.push_back(i == 199 ? std::nullopt : std::optional<double>(i));
  history.series = {cpu};
  ring.seed(history);
  EXPECT_TRUE(ring.seeded);
  ASSERT_EQ(ring.data["cpu"].size(), SeriesRing::kCapacity);
  EXPECT_EQ(ring.data["cpu"].front(), 20);
  EXPECT_TRUE(std::isnan(ring.data["cpu"].back()));

  PodMetrics m;
  m.gpus = {gpu("gpu0", 1, 7, 55), gpu("gpu1", 1, std::nullopt, 9, true)};
  m.cpu = apitypes::PodCPU{};
  m.network = apitypes::PodNetwork{5, std::nullopt, 10};
  apitypes::PodVolume v;
  v.claim = "ws";
  v.usedBytes = 99;
  m.volumes = {v};
  ring.sample(m);
  // The ring was already full, so the new sample pushed out the oldest.
  EXPECT_EQ(ring.data["cpu"].size(), SeriesRing::kCapacity);
  EXPECT_TRUE(std::isnan(ring.data["cpu"].back())); // absent value is a gap
  EXPECT_EQ(ring.data["gpu0.memory"], std::vector<double>{7});
  EXPECT_EQ(ring.data["gpu0.compute"], std::vector<double>{55});
  EXPECT_TRUE(std::isnan(ring.data["gpu1.memory"].back()));
  EXPECT_EQ(ring.data.count("gpu1.compute"), 0u); // shared card: no compute history
  // Memory is missing from the metrics as a whole, so no series is started; cpu is there without a
  // value and leaves a gap.
  EXPECT_EQ(ring.data.count("memory"), 0u);
  EXPECT_EQ(ring.data["network.rx"], std::vector<double>{5});
  EXPECT_TRUE(std::isnan(ring.data["network.tx"].back()));
  // Volumes are stored in bytes here, not in MiB as in the volume row.
  EXPECT_EQ(ring.data["volume.ws"], std::vector<double>{99});
}

TEST(DefaultPodIndex, SkipsEndedPods) {
  std::vector<apitypes::Pod> pods(3);
  pods[0].phase = "Succeeded";
  pods[1].terminating = true;
  pods[2].phase = "Pending";
  EXPECT_EQ(defaultPodIndex(pods), 2);
  pods[2].phase = "Failed";
  // If each pod has ended the first is taken. An empty list also gives 0, so callers have to check
  // for pods before indexing.
  EXPECT_EQ(defaultPodIndex(pods), 0);
  EXPECT_EQ(defaultPodIndex({}), 0);
}

} // namespace
} // namespace vantor::cli
