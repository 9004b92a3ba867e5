// The status picture of a placement: the live screen's layout, the resource rows (used against
// booked, with a bar and a history sparkline), the GPU history band, the status line and the
// history rings that feed the charts. Everything is pure text: functions take a view and a size
// and return lines; widths are terminal display columns (escape sequences not counted). A value
// that is missing prints "-" or a reason and never changes the layout.
#pragma once

#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "base/duration.h"
#include "cli/kit/record_text.h"
#include "term/sparkline.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::term {
struct Palette;
class Style;
} // namespace vantor::term

namespace vantor::cli {

// History per series key ("gpu0.memory", "gpu0.compute", "cpu", "memory", "network.rx",
// "network.tx", "volume.<claim>"), oldest first; a missing sample is NaN.
using SeriesMap = std::map<std::string, std::vector<double>>;

// Everything the status picture is drawn from.
struct StatusView {
  std::optional<apitypes::Placement> placement;
  std::vector<apitypes::Pod> pods;
  int selected = 0;                            // index into pods
  std::optional<apitypes::PodMetrics> metrics; // of the selected pod
  TimePoint now{};                             // time of drawing
  TimePoint fetchedAt{};                       // start of the last good refresh; zero before
  std::string lastErr;                         // last refresh error, empty when none
  std::string logSource;                       // label of the log source
  std::string logWindow;                       // label of the log window
  std::string logErr;                          // error that ended the log
  std::vector<std::string> lines;              // rendered log lines, oldest first
  bool follow = false;                         // log lines are taken
  bool paused = false;                         // refreshing is paused
  bool snapshot = false; // one-time picture (show, plain status) instead of the live screen
  bool color = false;    // draw with colours and styles
  std::optional<SeriesMap> series; // history for sparklines and the GPU band
  std::string windowLabel;         // "last 15m", "15m + live", "live"; empty reads "history"
  bool graph = false;              // draw the GPU band (live screen, when there is room)
  bool compact = false;            // one resource row per GPU instead of two
  // The styles used when `color` is set; null means the process's palette.
  const term::Palette *palette = nullptr;
};

// One line of the resource panel.
struct ResourceRow {
  std::string label;
  std::string text;
  std::int64_t used = -1; // -1: not measured
  std::int64_t total = 0; // 0: not known
  std::string series;     // history key; empty: none
  double ceiling = 0;     // the value that fills a sparkline
};

// A compute gauge of one card: used and total in percent, and its text.
struct Gauge {
  std::int64_t used = -1;
  std::int64_t total = 0;
  std::string text;
};

// The persistent-volume row: text, used and capacity in MiB, history key (empty: none).
struct VolumeRow {
  std::string text;
  std::int64_t usedMiB = -1;
  std::int64_t capacityMiB = 0;
  std::string series;
};

// The history of one pod: at most the newest kCapacity values per series key.
struct SeriesRing {
  static constexpr std::size_t kCapacity = 180;

  std::string pod; // the pod whose history it holds
  SeriesMap data;
  bool seeded = false; // server history was loaded

  // Appends the server's history (a null value is a gap); `seeded` becomes true when it has at
  // least one series. An absent history changes nothing.
  void seed(const std::optional<apitypes::PodMetricsHistory> &history);
  // Appends one value per key for what the metrics hold (an absent field adds a gap); shared
  // cards get no compute value. Absent metrics change nothing.
  void sample(const std::optional<apitypes::PodMetrics> &metrics);
};

// The whole status picture: exactly `height` lines of exactly `width` cells on the live screen
// (header, pods, resources, engine log, status line, notes), or the snapshot layout when
// `view.snapshot` is set. Lines joined with newlines, no newline at the end.
std::string renderStatus(int width, int height, const StatusView &view);

// The rows of the resource panel before layout (cards, cpu, memory, pv; not network).
std::vector<ResourceRow> resourceRows(const StatusView &view);

// The resource panel: one line per row plus the network line, laid out for `width`.
std::vector<std::string> resourceLines(int width, const StatusView &view);

// The GPU history band: exactly 5 lines.
std::vector<std::string> gpuBand(int width, const StatusView &view);

// "refreshed 3s ago · not measured: gpu · q quit · ..." (no key hints on a snapshot).
std::string statusLine(const StatusView &view);

// The compute load of one card against its booked share.
Gauge computeGauge(const apitypes::PodGPU &gpu);

// " (42%)", " (<1%)", " (>99%)", or empty when there is nothing to compare.
std::string gaugePercent(std::int64_t used, std::int64_t total);

// The first volume of the metrics; `hasMetrics` tells whether the view has metrics at all.
VolumeRow volumeRow(const apitypes::PodMetrics &metrics, bool hasMetrics);

// "1 GPU · 24.0 GiB · 50% compute": what one replica books.
std::string bookedPerReplica(const apitypes::PlacementResources &resources);

// "web-7f9c" -> "…7f9c": the part after the last inner hyphen.
std::string shortPodName(std::string_view name);

// The text cut to `width` cells with "…", then filled with blanks to exactly `width`.
std::string pad(std::string_view text, int width);

// The names of the sources whose state is not "ok", joined with ",".
std::string silentSources(const apitypes::PodMetrics &metrics);

// The newest real value as "42%", or "-".
std::string lastPercent(std::span<const double> values);
// The newest real value (MiB) as GiB, or "-".
std::string lastMiB(std::span<const double> values);

// `line` drawn in `base`; the base style resumes after every part styled on its own.
std::string underStyle(std::string_view line, const term::Style &base);

// The index of the first pod that is not terminating and neither Succeeded nor Failed; 0 when
// there is none (also for an empty list).
int defaultPodIndex(const std::vector<apitypes::Pod> &pods);

} // namespace vantor::cli
