/*
 * Draws the status picture of a placement as text, from one StatusView and a size. renderStatus
 * picks the snapshot layout, a short notice for a tiny terminal, or the live layout; it then
 * brings each line to the width and passes the joined text through text::sgrOnly. Both layouts
 * take their header, pod lines, resource panel, status line and notes from the same helpers, so a
 * change there shows in both. SeriesRing builds the history that comes back in as view.series: the
 * keys written by sample must match those looked up by the resource rows and the GPU band. Missing
 * numbers travel as -1 in rows and as NaN in series, and become "-" or a reason only in the text.
 */
#include "cli/placement/status_render.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/metrics_text.h"
#include "cli/kit/record_text.h"
#include "cli/kit/style.h"
#include "term/palette.h"
#include "term/width.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantor::cli {

namespace {

using apitypes::PodGPU;
using apitypes::PodMetrics;

// Marks a gap in a series. It never compares equal to anything, itself included, so readers have
// to test it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Wide enough for "  compute" (9 columns) and one blank. The width sums in layoutResources count
// on this value.
constexpr int kLabelColumns = 10;
constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kKeyHints = "q quit · ⇥ pod · p pause · f follow · r refresh";

// Draws with the view's palette when colour is on; the process's palette is asked for only
// then (it may query the terminal's background).
class Painter {
public:
  // The palette is borrowed, not owned, so it has to outlive the painter. A null palette_ means
  // plain text, and each method checks for it.
  explicit Painter(const StatusView &view)
      : palette_(view.color ? (view.palette ? view.palette : &term::palette()) : nullptr) {}

  bool on() const { return palette_ != nullptr; }
  std::string title(std::string_view text) const { return with(&term::Palette::title, text); }
  std::string subtle(std::string_view text) const { return with(&term::Palette::subtle, text); }
  std::string warn(std::string_view text) const { return with(&term::Palette::warn, text); }
  std::string hint(std::string_view text) const { return with(&term::Palette::hint, text); }
  // phaseStyle may give no style for a phase, in which case the text stays plain even with colour
  // on.
  std::string phase(std::string_view text) const {
    const term::Style *style = palette_ ? phaseStyle(text, *palette_) : nullptr;
    return style ? style->render(text) : std::string(text);
  }
  // The whole line in the muted style; parts styled on their own keep their style and the
  // muted style resumes after each of them.
  std::string muted(std::string_view line) const {
    return palette_ ? underStyle(line, palette_->muted) : std::string(line);
  }

private:
  // Takes a pointer to a Palette member, so the null check for plain output stands in one place
  // for the four callers above.
  std::string with(term::Style term::Palette::*style, std::string_view text) const {
    return palette_ ? (palette_->*style).render(text) : std::string(text);
  }
  const term::Palette *palette_;
};

// "TITLE ───────" across the width.
std::string panelTitle(std::string_view title, int width, const Painter &paint) {
  const std::string cut = term::truncate(title, width, kEllipsis);
  // The 1 is the blank between title and rule. At width 20 a title of 5 columns gets a rule of 14:
  // 5 + 1 + 14 = 20. The width is measured on the unstyled side of paint.title, but the title may
  // already hold a styled phase.
  const int rule = width - term::displayWidth(cut) - 1;
  std::string out = paint.title(cut) + " ";
  if (rule > 0) out += paint.subtle(term::repeatText("─", rule));
  return out;
}

// Gives null for an index outside the list, which covers an empty list with selected left at 0.
// The negative test has to come before the cast, which would turn -1 into a huge index. The
// pointer is valid as long as view.pods is unchanged.
const apitypes::Pod *selectedPod(const StatusView &view) {
  if (view.selected < 0 || static_cast<std::size_t>(view.selected) >= view.pods.size())
    return nullptr;
  return &view.pods[static_cast<std::size_t>(view.selected)];
}

// An unknown or empty key gives an empty span, so callers need no check of their own. The span
// points into view.series and must not outlive the view.
std::span<const double> seriesOf(const StatusView &view, const std::string &key) {
  if (!view.series || key.empty()) return {};
  auto it = view.series->find(key);
  if (it == view.series->end()) return {};
  return it->second;
}

std::string placementName(const StatusView &view) {
  return view.placement ? view.placement->name : std::string("placement");
}

// Gives five lines, whatever is missing: title, model, capacity, reservation, status.
// fitLiveScreen relies on this order when it erases index 1, so a line added before the model line
// would make it drop the wrong one.
std::vector<std::string> headerLines(const StatusView &view, const Painter &paint, int width) {
  const apitypes::Placement *p = view.placement ? &*view.placement : nullptr;
  const apitypes::PlacementStatus *status = p && p->status ? &*p->status : nullptr;
  const std::string phase = status ? orDash(status->phase) : std::string("-");
  std::vector<std::string> lines;
  lines.push_back(panelTitle(placementName(view) + "  " + paint.phase(phase), width, paint));
  lines.push_back("model " + (p ? orDash(p->model) : std::string("-")));
  std::string capacity = "-";
  if (p) {
    // A replica count below 1 is printed as 1.
    capacity = fmt::format("{} · {} replica(s)", orDash(p->flavor), std::max(p->replicas, 1));
    if (p->resources) capacity += " · per replica " + bookedPerReplica(*p->resources);
  }
  lines.push_back(capacity);
  lines.push_back("reservation " + (status ? orDash(status->reservation) : std::string("-")));
  std::string message = "status " + (status ? orDash(status->message) : std::string("-"));
  if (status) {
    const std::string download = downloadLine(status->download, view.now);
    if (!download.empty()) message += " · download " + download;
  }
  lines.push_back(message);
  return lines;
}

// A pod being deleted still reports its old phase, so the terminating flag takes precedence over
// it.
std::string podPhase(const apitypes::Pod &pod) {
  return pod.terminating ? std::string("Terminating") : orDash(pod.phase);
}

// The snapshot prints the full pod name. The live screen shortens it and pads name and phase to
// fixed columns, so the pods line up below each other.
std::string podLine(const StatusView &view, std::size_t index, const Painter &paint) {
  const apitypes::Pod &pod = view.pods[index];
  const bool selected = static_cast<int>(index) == view.selected;
  const std::string marker = selected ? "▸ " : "  ";
  std::string line;
  if (view.snapshot) {
    line = fmt::format("{}{} · {} · {} r{} · GPU {}", marker, pod.name, podPhase(pod),
                       orDash(pod.ready), pod.restarts, podGPUSummary(pod.gpu));
  } else {
    const std::string name = term::truncate(shortPodName(pod.name), 14, kEllipsis);
    line = fmt::format("{}{} {} {} r{} · GPU {}", marker, term::padRight(name, 14),
                       term::padRight(podPhase(pod), 10), orDash(pod.ready), pod.restarts,
                       podGPUSummary(pod.gpu));
  }
  return selected ? paint.warn(line) : line;
}

// Gives at least one line, because an empty list yields a placeholder. fitLiveScreen therefore
// counts one pod row even when there are no pods.
std::vector<std::string> podLines(const StatusView &view, const Painter &paint) {
  if (view.pods.empty()) return {"no pods yet - waiting for capacity or materialization"};
  std::vector<std::string> lines;
  lines.reserve(view.pods.size());
  for (std::size_t i = 0; i < view.pods.size(); ++i)
    lines.push_back(podLine(view, i, paint));
  return lines;
}

// The order is a ranking: the live screen joins the notes into one line that is cut at the right
// edge, so the refresh error comes first. The snapshot prints one note per line.
std::vector<std::string> notes(const StatusView &view) {
  std::vector<std::string> out;
  if (!view.lastErr.empty()) out.push_back("error: " + view.lastErr);
  if (view.metrics) {
    for (const auto &source : view.metrics->sources) {
      if (source.state == "ok") continue;
      std::string note = source.name + ": " + source.state;
      if (!source.message.empty()) note += " " + source.message;
      out.push_back(std::move(note));
    }
  }
  if (view.placement && view.placement->status && !view.placement->status->warnings.empty()) {
    out.push_back(fmt::format("{} warning(s) - vantor placement show {}",
                              view.placement->status->warnings.size(), view.placement->name));
  }
  if (!view.logErr.empty()) out.push_back("log: " + view.logErr);
  if (!view.logWindow.empty()) out.push_back(view.logWindow);
  return out;
}

// "used / total booked (p%)" of one quantity, with the unit's formatter, and the limit.
std::string bookedText(std::int64_t used, std::int64_t request, std::int64_t limit,
                       std::string (*format)(std::int64_t)) {
  // What counts as unknown differs by quantity: a negative used value, but a zero request or
  // limit. With used -1, request 0 and limit 0 the text is "- / - booked · limit -", and
  // gaugePercent adds nothing.
  auto valueOrDash = [format](std::int64_t v, bool known) {
    return known ? format(v) : std::string("-");
  };
  return valueOrDash(used, used >= 0) + " / " + valueOrDash(request, request != 0) + " booked" +
         gaugePercent(used, request) + " · limit " + valueOrDash(limit, limit != 0);
}

std::string compactCompute(const PodGPU &gpu) {
  if (gpu.shared) return "- (card shared)";
  if (gpu.computePercent) return fmt::format("{}%", *gpu.computePercent);
  return "-";
}

// Adds rows for `cards` cards even when the metrics list fewer, so a booked card without a
// measurement keeps its place and reads "not measured". Cards are matched to m.gpus by position.
void addCardRows(std::vector<ResourceRow> &rows, const PodMetrics &m, int cards, bool compact) {
  for (int i = 0; i < cards; ++i) {
    const std::string name = fmt::format("gpu{}", i);
    const PodGPU *gpu = static_cast<std::size_t>(i) < m.gpus.size()
                            ? &m.gpus[static_cast<std::size_t>(i)]
                            : nullptr;
    // The history is kept under the card's own identifier.
    const std::string card = gpu && !gpu->card.empty() ? gpu->card : name;
    // The last field is the sparkline's ceiling. Compute history is in percent, so its ceiling is
    // 100, while memory gets its ceiling from the booking once the card is known.
    ResourceRow memory{name + " mem", "- (not measured)", -1, 0, card + ".memory", 0};
    ResourceRow compute{"  compute", "- (not measured)", -1, 0, card + ".compute", 100};
    if (gpu) {
      memory.used = gpu->usedMemoryMiB.value_or(-1);
      memory.total = gpu->bookedMemoryMiB;
      memory.ceiling = gpu->bookedMemoryMiB;
      memory.text = gpuMemCell(*gpu);
      Gauge gauge = computeGauge(*gpu);
      compute.used = gauge.used;
      compute.total = gauge.total;
      compute.text = std::move(gauge.text);
    }
    // In compact form the compute load moves into the memory row's text, so each card costs one
    // line instead of two. The compute row and its sparkline are then not shown.
    if (compact) {
      memory.label = name;
      if (gpu) memory.text += " · compute " + compactCompute(*gpu);
      rows.push_back(std::move(memory));
    } else {
      rows.push_back(std::move(memory));
      rows.push_back(std::move(compute));
    }
  }
}

// The single GPU row used when no card count is known, neither from the selected pod nor from the
// placement. It sums over the cards in the metrics.
ResourceRow inventoryRow(const PodMetrics &m) {
  ResourceRow row{"gpu", "", 0, 0, "", 0};
  for (const PodGPU &gpu : m.gpus) {
    // One card without a reading makes the sum unknown, and -1 then sticks because of the second
    // test. Readings of 10, none and 5 go 10, -1, -1, not 15, which would pass a partial sum off
    // as the total.
    if (gpu.usedMemoryMiB && row.used >= 0)
      row.used += *gpu.usedMemoryMiB;
    else
      row.used = -1;
    row.total += gpu.bookedMemoryMiB;
  }
  if (row.total < 1) {
    row.text = "- (GPU inventory unavailable)";
  } else {
    row.text = fmt::format("{} / {} booked{}", row.used >= 0 ? mibToGiB(row.used) : "-",
                           mibToGiB(row.total), gaugePercent(row.used, row.total));
  }
  return row;
}

std::string networkText(const PodMetrics &m) {
  if (!m.network) return "- (not measured)";
  auto rate = [](const std::optional<std::int64_t> &v) {
    return v ? byteRate(*v) : std::string("-");
  };
  return fmt::format("↓ {} ↑ {} ({}s avg)", rate(m.network->rxBytesPerSecond),
                     rate(m.network->txBytesPerSecond), m.network->windowSeconds);
}

// Builds the rows in display order, ending with the volume row. That order matters on a short live
// screen, where lines are dropped from the end of the panel.
std::vector<ResourceRow> rowsFor(const StatusView &view, bool compact) {
  // Static, because m is a reference and needs an object that outlives the expression when the
  // view has no metrics.
  static const PodMetrics kNoMetrics;
  const PodMetrics &m = view.metrics ? *view.metrics : kNoMetrics;
  const apitypes::Pod *pod = selectedPod(view);
  int cards = pod ? static_cast<int>(pod->gpu.size()) : 0;
  // The larger of the pod's cards and the booked cards wins, so the panel already has its card
  // rows before a pod exists or reports them.
  if (view.placement && view.placement->resources)
    cards = std::max(cards, view.placement->resources->cardCount);

  std::vector<ResourceRow> rows;
  if (cards > 0)
    addCardRows(rows, m, cards, compact);
  else
    rows.push_back(inventoryRow(m));

  ResourceRow cpu{"cpu", "- (not measured)", -1, 0, "cpu", 0};
  if (m.cpu) {
    cpu.used = m.cpu->usedMilliCores.value_or(-1);
    cpu.total = m.cpu->requestMilliCores;
    cpu.ceiling = static_cast<double>(cpu.total);
    cpu.text = bookedText(cpu.used, m.cpu->requestMilliCores, m.cpu->limitMilliCores, cores);
  }
  rows.push_back(std::move(cpu));

  ResourceRow memory{"memory", "- (not measured)", -1, 0, "memory", 0};
  if (m.memory) {
    memory.used = m.memory->usedMiB.value_or(-1);
    memory.total = m.memory->requestMiB;
    memory.ceiling = static_cast<double>(memory.total);
    memory.text = bookedText(memory.used, m.memory->requestMiB, m.memory->limitMiB, mibToGiB);
  }
  rows.push_back(std::move(memory));

  VolumeRow volume = volumeRow(m, view.metrics.has_value());
  // The volume history is recorded in bytes while the row counts MiB, so the ceiling is scaled
  // back to bytes by 1048576. Without it the sparkline would be drawn against a ceiling about a
  // million times too small.
  rows.push_back({"pv", std::move(volume.text), volume.usedMiB, volume.capacityMiB,
                  std::move(volume.series), static_cast<double>(volume.capacityMiB) * 1048576.0});
  return rows;
}

// Sizes the columns once for the whole panel, from the widest row text, so that bars, sparklines
// and texts line up. The network text is left out of that measure and may be cut at the right edge
// later.
std::vector<std::string> layoutResources(int width, const StatusView &view, bool compact) {
  const Painter paint(view);
  const std::vector<ResourceRow> rows = rowsFor(view, compact);
  int widest = 0;
  for (const ResourceRow &row : rows)
    widest = std::max(widest, term::displayWidth(row.text));
  const int avail = width - widest;
  // A view without any series (metrics without history) gives the bars the room.
  const bool hasSeries = view.series && !view.series->empty();
  // Here avail still includes the label column. With avail 30 the share (30 - 10) / 3 = 6 is
  // raised to 8, and the bar gets 30 - 8 - 12 = 10. From avail 58 on the sparkline stays at its
  // maximum of 16.
  const int spark = hasSeries && avail >= 30 ? std::clamp((avail - 10) / 3, 8, 16) : 0;
  // 12 is the label column plus a blank after the bar and one after the sparkline; without a
  // sparkline one blank goes, hence 11. Changing the pieces of a line below means changing these
  // numbers too.
  const int barWidth = spark == 0 ? std::min(avail - 11, 34) : std::min(avail - spark - 12, 34);
  // A bar narrower than 10 columns is left out altogether, and its columns stay unused.
  const bool bars = barWidth > 9;

  std::vector<std::string> lines;
  lines.reserve(rows.size() + 1);
  for (const ResourceRow &row : rows) {
    std::string line = term::padRight(row.label, kLabelColumns);
    if (bars) line += paint.title(term::bar(row.used, row.total, barWidth)) + " ";
    if (spark > 0)
      line += paint.hint(term::sparkline(seriesOf(view, row.series), spark, row.ceiling)) + " ";
    line += row.text;
    lines.push_back(std::move(line));
  }

  std::string network = term::padRight("network", kLabelColumns);
  // The network line has no bar, so blanks of the same width, plus the separator, keep its text
  // under the other texts. The sparkline column is filled the same way when there is too little
  // history.
  if (bars) network += std::string(static_cast<std::size_t>(barWidth) + 1, ' ');
  if (spark > 0) {
    const std::span<const double> rx = seriesOf(view, "network.rx");
    network += term::realCount(rx) > 1 ? paint.hint(term::sparkline(rx, spark, 0)) + " "
                                       : std::string(static_cast<std::size_t>(spark) + 1, ' ');
  }
  network += networkText(view.metrics ? *view.metrics : PodMetrics{});
  lines.push_back(std::move(network));
  return lines;
}

// Searches from the end and skips gaps, so for 40, 55, NaN it finds 55. Null means that the series
// is empty or holds only gaps. The pointer goes into the caller's data.
const double *newestReal(std::span<const double> values) {
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    if (!std::isnan(*it)) return &*it;
  return nullptr;
}

std::string shortenAndPad(std::vector<std::string> &lines, int width, const Painter &paint,
                          bool live) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    // Padding comes before the muted style, so the style also covers the filled blanks up to the
    // right edge.
    std::string line = pad(lines[i], width);
    out += live ? paint.muted(line) : line;
  }
  return out;
}

// Fits the live screen into h lines by giving up detail in steps: full resource rows, compact
// rows, fewer rows without the model line, a window of the pods, and finally a cut of the upper
// part. Each step aims to leave at least 3 log lines. It picks the compact form by height and
// ignores view.compact. The caller ensures h is at least 12.
std::vector<std::string> fitLiveScreen(int w, int h, const StatusView &view, const Painter &paint) {
  std::vector<std::string> header = headerLines(view, paint, w);
  const std::vector<std::string> pods = podLines(view, paint);
  const int P = static_cast<int>(pods.size());

  std::vector<std::string> rows = layoutResources(w, view, false);
  if (view.graph && h > 33 && w > 29) {
    std::vector<std::string> band = gpuBand(w, view);
    rows.insert(rows.begin(), band.begin(), band.end());
  }
  int R = static_cast<int>(rows.size());
  // 13 is the 5 header lines, 3 panel titles, the status line, the notes line and 3 log lines. The
  // compact layout replaces rows as a whole, so the GPU band inserted above goes with it.
  if (h < P + R + 13) {
    rows = layoutResources(w, view, true);
    R = static_cast<int>(rows.size());
  }
  if (h < P + R + 13) {
    header.erase(header.begin() + 1); // the model line
    // Dropping the model line wins one line, and each row dropped wins another. One line short or
    // two (h is P + R + 12 or 11), removing the network line leaves 4 or 3 log lines. From P + R +
    // 10 down, the volume row goes as well.
    const std::size_t drop = h < P + R + 11 ? 2 : 1;
    rows.resize(rows.size() > drop ? rows.size() - drop : 0);
    R = static_cast<int>(rows.size());
  }

  const int headerCount = static_cast<int>(header.size());
  // The 8 is the 3 panel titles, the status and notes lines and 3 log lines. At least one pod line
  // is kept, even if the space for it must come from the cut further down.
  const int room = std::max(h - headerCount - R - 8, 1);
  std::string podTitle =
      fmt::format("PODS · {} total · phase / ready / restarts / GPU used-booked", view.pods.size());
  int first = 0, shown = P;
  if (P > room) {
    // The selected pod heads the window unless that would run past the end. With 20 pods, room for
    // 17 and index 5 selected, first is min(5, 3) = 3, so indexes 3 to 19 are shown, the selected
    // one among them.
    first = std::min(std::max(view.selected, 0), P - room);
    shown = room;
    podTitle = fmt::format("PODS · {}/{} shown · tab switches pod", shown, P);
  }

  std::vector<std::string> lines = std::move(header);
  lines.push_back(panelTitle(podTitle, w, paint));
  lines.insert(lines.end(), pods.begin() + first, pods.begin() + first + shown);
  lines.push_back(panelTitle("RESOURCES · used / booked · selected pod", w, paint));
  lines.insert(lines.end(), rows.begin(), rows.end());

  // The 3 lines held back are the log title, the status line and the notes line.
  int logRows = h - static_cast<int>(lines.size()) - 3;
  if (logRows < 3) {
    // Last resort: keep h - 7 lines and add the hint, which makes h - 6, so after the 3 fixed
    // lines exactly 3 log lines remain. At h 12 that is 5 lines, the hint, the log title, 3 log
    // lines, status and notes.
    lines.resize(
        static_cast<std::size_t>(std::min(std::max(h - 7, 0), static_cast<int>(lines.size()))));
    lines.push_back("More resources: enlarge terminal or use --watch=false");
    logRows = h - static_cast<int>(lines.size()) - 3;
  }

  std::string logTitle = "ENGINE LOG";
  if (view.follow) logTitle += " · follow";
  if (!view.logSource.empty()) logTitle += " · " + view.logSource;
  lines.push_back(panelTitle(logTitle, w, paint));
  const std::size_t rowsWanted = static_cast<std::size_t>(std::max(logRows, 0));
  const std::size_t taken = std::min(rowsWanted, view.lines.size());
  // Takes the newest log lines, as view.lines runs from oldest to newest.
  lines.insert(lines.end(), view.lines.end() - static_cast<std::ptrdiff_t>(taken),
               view.lines.end());
  // Blank lines below a short log keep the status and notes lines at the bottom and the total at
  // h.
  lines.resize(lines.size() + rowsWanted - taken);

  lines.push_back(statusLine(view));
  lines.push_back(text::join(notes(view), " · "));
  return lines;
}

// Has no height limit: every pod, resource line and note gets its own line. Unlike the live
// screen, it leaves the choice of compact rows to view.compact.
std::vector<std::string> snapshotLines(int w, const StatusView &view, const Painter &paint) {
  std::vector<std::string> lines = headerLines(view, paint, w);
  lines.push_back(panelTitle(
      fmt::format("PODS · {} total · phase / ready / restarts / GPU used-booked", view.pods.size()),
      w, paint));
  for (std::string &line : podLines(view, paint))
    lines.push_back(std::move(line));
  lines.push_back(panelTitle("RESOURCES · used / booked · selected pod", w, paint));
  for (std::string &line : resourceLines(w, view))
    lines.push_back(std::move(line));
  lines.push_back(statusLine(view));
  for (std::string &note : notes(view))
    lines.push_back(std::move(note));
  return lines;
}

// Drops from the front, where the oldest values are: 185 values lose the first 5.
void keepNewest(std::vector<double> &values) {
  if (values.size() > SeriesRing::kCapacity)
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(
                                                      values.size() - SeriesRing::kCapacity));
}

template <typename T> double valueOrGap(const std::optional<T> &v) {
  return v ? static_cast<double>(*v) : kNaN;
}

} // namespace

// Values go behind whatever the ring already holds, so seed before the first sample to keep the
// order oldest first. A second call appends the history again.
void SeriesRing::seed(const std::optional<apitypes::PodMetricsHistory> &history) {
  if (!history) return;
  if (!history->series.empty()) seeded = true;
  for (const apitypes::MetricSeries &series : history->series) {
    std::vector<double> &values = data[series.key];
    for (const std::optional<double> &v : series.values)
      values.push_back(v.value_or(kNaN));
    keepNewest(values);
  }
}

// Call it once per refresh, since each call adds a point even if nothing changed. A missing field
// adds a gap, but a missing cpu, memory or network block adds nothing, so series can differ in
// length and their positions need not match in time.
void SeriesRing::sample(const std::optional<apitypes::PodMetrics> &metrics) {
  if (!metrics) return;
  auto add = [this](const std::string &key, double value) {
    std::vector<double> &values = data[key];
    values.push_back(value);
    keepNewest(values);
  };
  for (const PodGPU &gpu : metrics->gpus) {
    add(gpu.card + ".memory", valueOrGap(gpu.usedMemoryMiB));
    if (!gpu.shared) add(gpu.card + ".compute", valueOrGap(gpu.computePercent));
  }
  if (metrics->cpu) add("cpu", valueOrGap(metrics->cpu->usedMilliCores));
  if (metrics->memory) add("memory", valueOrGap(metrics->memory->usedMiB));
  if (metrics->network) {
    add("network.rx", valueOrGap(metrics->network->rxBytesPerSecond));
    add("network.tx", valueOrGap(metrics->network->txBytesPerSecond));
  }
  for (const apitypes::PodVolume &volume : metrics->volumes)
    add("volume." + volume.claim, valueOrGap(volume.usedBytes));
}

// Width is raised to at least 1; height is ignored for a snapshot. The muted base style is used on
// the live screen only.
std::string renderStatus(int width, int height, const StatusView &view) {
  const int w = std::max(width, 1);
  const int h = height;
  const Painter paint(view);
  std::vector<std::string> lines;
  if (view.snapshot) {
    lines = snapshotLines(w, view, paint);
  } else if (h < 12 || w < 30) {
    lines = {"Terminal too small; resize for resources and engine log", statusLine(view)};
    // The notice takes two lines, so a terminal with a single line keeps just the first.
    if (h <= 1) lines.resize(1);
  } else {
    lines = fitLiveScreen(w, h, view, paint);
  }
  // Pod names, phases, messages and log lines come from the server.
  return text::sgrOnly(shortenAndPad(lines, w, paint, !view.snapshot));
}

std::vector<ResourceRow> resourceRows(const StatusView &view) {
  return rowsFor(view, view.compact);
}

std::vector<std::string> resourceLines(int width, const StatusView &view) {
  return layoutResources(width, view, view.compact);
}

// Charts only the first card in the metrics. Every branch is brought to 5 lines, so the live
// screen's height does not jump as history arrives.
std::vector<std::string> gpuBand(int width, const StatusView &view) {
  const std::string label = view.windowLabel.empty() ? std::string("history") : view.windowLabel;
  std::vector<std::string> lines;
  if (!view.metrics || view.metrics->gpus.empty()) {
    lines = {"GPU · no card measured"};
  } else {
    const PodGPU &gpu = view.metrics->gpus.front();
    const std::span<const double> compute = seriesOf(view, gpu.card + ".compute");
    const std::span<const double> memory = seriesOf(view, gpu.card + ".memory");
    // A graph needs at least two real values; gaps do not count. Without a compute history the
    // memory graph gets the full height of 4 lines instead of sharing it as 2 and 2, and with the
    // caption both come to 5.
    if (term::realCount(compute) > 1) {
      lines.push_back(fmt::format("GPU {} · compute ▲ {} · memory ▼ {} · {}", gpu.card,
                                  lastPercent(compute), lastMiB(memory), label));
      for (std::string &line : term::brailleGraph(compute, width, 2, false, 100))
        lines.push_back(std::move(line));
      for (std::string &line : term::brailleGraph(memory, width, 2, true, gpu.bookedMemoryMiB))
        lines.push_back(std::move(line));
    } else if (term::realCount(memory) > 1) {
      lines.push_back(fmt::format(
          "GPU {} · memory ▲ {} ({}) · {}", gpu.card, lastMiB(memory),
          gpu.shared ? "shared card, compute not attributable" : "compute not measured", label));
      for (std::string &line : term::brailleGraph(memory, width, 4, false, gpu.bookedMemoryMiB))
        lines.push_back(std::move(line));
    } else {
      lines = {fmt::format("GPU {} · no history yet ({})", gpu.card, label)};
    }
  }
  lines.resize(5);
  return lines;
}

std::string statusLine(const StatusView &view) {
  std::vector<std::string> parts;
  // Paused comes first, so while paused neither "loading" nor the age of the data is shown.
  if (view.paused) {
    parts.push_back("PAUSED");
  } else if (view.fetchedAt == TimePoint{}) {
    parts.push_back("loading");
  } else {
    const Duration age = view.now - view.fetchedAt;
    std::string part = "refreshed " + shortDuration(age) + " ago";
    // An age of exactly 20 seconds does not count as stale yet.
    if (age > std::chrono::seconds(20)) part += " (stale)";
    parts.push_back(std::move(part));
  }
  if (view.metrics) {
    const std::string silent = silentSources(*view.metrics);
    if (!silent.empty()) parts.push_back("not measured: " + silent);
  }
  if (!view.snapshot) parts.emplace_back(kKeyHints);
  return text::join(parts, " · ");
}

Gauge computeGauge(const PodGPU &gpu) {
  if (gpu.shared) return {-1, 0, "- shared card, load not attributable"};
  if (!gpu.computePercent) return {-1, 0, "- (not measured)"};
  // Without a booked share the load is compared with 100. A load of 30 on a share of 50 gives used
  // 30 of 50 and the text "30% load / 50% booked".
  const std::int64_t booked = gpu.bookedComputeShare > 0 ? gpu.bookedComputeShare : 100;
  return {*gpu.computePercent, booked,
          fmt::format("{}% load / {}% booked", *gpu.computePercent, booked)};
}

std::string gaugePercent(std::int64_t used, std::int64_t total) {
  if (used < 0 || total <= 0) return {};
  const double x = static_cast<double>(used) / static_cast<double>(total) * 100;
  // The edges are kept apart from rounding, so a little use does not read as 0% and nearly full
  // does not read as 100%: 1 of 200 gives <1%, 199 of 200 gives >99%. Exactly 0 prints 0%, and use
  // above the booking prints more than 100%.
  if (x > 0 && x < 1) return " (<1%)";
  if (x > 99 && x < 100) return " (>99%)";
  return fmt::format(" ({:.0f}%)", x);
}

// Shows the first volume and only counts the others, although SeriesRing::sample records every one
// of them. The series key is set even without volume stats, so recorded history can still be
// drawn.
VolumeRow volumeRow(const PodMetrics &metrics, bool hasMetrics) {
  if (metrics.volumes.empty()) {
    const bool notApplicable =
        hasMetrics && std::any_of(metrics.sources.begin(), metrics.sources.end(), [](auto &s) {
          return s.name == "volume" && s.state == "notApplicable";
        });
    return {notApplicable ? "- (no persistent volume)" : "- (not measured)", -1, 0, ""};
  }
  const apitypes::PodVolume &volume = metrics.volumes.front();
  const std::string more =
      metrics.volumes.size() > 1 ? fmt::format(" · +{} more", metrics.volumes.size() - 1) : "";
  VolumeRow row{"", -1, 0, "volume." + volume.claim};
  if (volume.usedBytes && volume.capacityBytes) {
    // Shifting by 20 turns bytes into whole MiB and drops the remainder: 1572864 bytes become 1. A
    // capacity below 1 MiB becomes 0, and then no percentage is printed.
    row.usedMiB = *volume.usedBytes >> 20;
    row.capacityMiB = *volume.capacityBytes >> 20;
    row.text = fmt::format("{} / {}{} · {}", mibToGiB(row.usedMiB), mibToGiB(row.capacityMiB),
                           gaugePercent(row.usedMiB, row.capacityMiB), volume.claim);
    if (volume.sharedFilesystem) {
      row.text += " · node fs";
      if (volume.requestedBytes > 0) row.text += ", claim " + mibToGiB(volume.requestedBytes >> 20);
    }
    row.text += more;
  } else {
    row.text = "- no volume stats · " + volume.claim + more;
  }
  return row;
}

std::string bookedPerReplica(const apitypes::PlacementResources &resources) {
  const std::string gpus =
      resources.gpus.empty() ? std::to_string(resources.cardCount) : resources.gpus;
  // The cast comes before the multiplication so that GiB to MiB is computed in 64 bits.
  std::string out = fmt::format("{} GPU · {}", gpus,
                                mibToGiB(static_cast<std::int64_t>(resources.memoryGiB) * 1024));
  if (resources.computeShare > 0) out += fmt::format(" · {}% compute", resources.computeShare);
  return out;
}

// A name with no hyphen, or whose last hyphen is its first or last character, comes back whole:
// "web-" would otherwise shrink to a bare ellipsis.
std::string shortPodName(std::string_view name) {
  const std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size())
    return std::string(name);
  return std::string(kEllipsis) + std::string(name.substr(dash + 1));
}

// Cutting first and filling second gives the exact width in both directions.
std::string pad(std::string_view text, int width) {
  if (width <= 0) return {};
  return term::padRight(term::truncate(text, width, kEllipsis), width);
}

std::string silentSources(const PodMetrics &metrics) {
  std::vector<std::string> names;
  for (const auto &source : metrics.sources)
    if (source.state != "ok") names.push_back(source.name);
  return text::join(names, ",");
}

std::string lastPercent(std::span<const double> values) {
  const double *v = newestReal(values);
  return v ? fmt::format("{:.0f}%", *v) : std::string("-");
}

std::string lastMiB(std::span<const double> values) {
  const double *v = newestReal(values);
  return v ? mibToGiB(std::llround(*v)) : std::string("-");
}

// A reset inside the line ends the base style too, so the base start is written again after each
// one: a, reset, b becomes start, a, reset, start, b, reset. An empty start means there is no
// style to apply, and the line is returned without a trailing reset.
std::string underStyle(std::string_view line, const term::Style &base) {
  const std::string &start = base.start();
  if (start.empty()) return std::string(line);
  std::string out = start;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(term::kResetSequence, from)) != std::string_view::npos;
       from = at + term::kResetSequence.size()) {
    out.append(line.substr(from, at + term::kResetSequence.size() - from));
    out.append(start);
  }
  out.append(line.substr(from));
  out.append(term::kResetSequence);
  return out;
}

// The 0 returned for an empty list is not a valid index. Code that uses it has to check the range,
// as selectedPod does.
int defaultPodIndex(const std::vector<apitypes::Pod> &pods) {
  for (std::size_t i = 0; i < pods.size(); ++i) {
    const apitypes::Pod &pod = pods[i];
    if (!pod.terminating && pod.phase != "Succeeded" && pod.phase != "Failed")
      return static_cast<int>(i);
  }
  return 0;
}

} // namespace vantor::cli
