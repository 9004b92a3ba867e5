// `placement status NAME`: the live screen of one placement. A model on the terminal event
// loop refreshes placement, pods and the selected pod's metrics every 5 seconds, streams the
// selected pod's log underneath, and lets the user switch pods, pause and quit; without a
// terminal it prints one snapshot. The drawing itself is renderStatus (cli/status_render.h).
#pragma once

#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "base/duration.h"
#include "cli/kit/log_render.h"
#include "cli/kit/options.h"
#include "cli/placement/status_render.h"
#include "client/log_stream.h"
#include "client/page.h"
#include "term/channel.h"
#include "term/event_loop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementStatusCommand(RootOptions &options);

inline constexpr std::chrono::seconds kStatusRefreshPeriod{5};
inline constexpr std::chrono::seconds kStatusRefreshTimeout{15};
inline constexpr std::size_t kStatusLogQueueCapacity = 8;
inline constexpr std::size_t kStatusLogBatchLines = 200;
inline constexpr std::size_t kStatusLogKeptLines = 2000;
inline constexpr std::int64_t kStatusLogTail = 200;

// The calls the screen makes; the API client serves them (statusAPIFromClient), tests fake
// them.
class StatusAPI {
public:
  virtual ~StatusAPI() = default;
  virtual Result<apitypes::Placement> GetPlacement(const Context &ctx,
                                                   std::string_view name) const = 0;
  virtual Result<std::vector<apitypes::Pod>>
  ListPods(const Context &ctx, const client::PodListOptions &options) const = 0;
  virtual Result<apitypes::PodMetrics> PodMetrics(const Context &ctx,
                                                  std::string_view pod) const = 0;
  virtual Result<apitypes::PodMetrics> PodMetricsWindow(const Context &ctx, std::string_view pod,
                                                        Duration window) const = 0;
  virtual Result<client::LogStream> StreamPodLogs(const Context &ctx, std::string_view pod,
                                                  const client::PodLogOptions &options) const = 0;
};

std::shared_ptr<const StatusAPI> statusAPIFromClient(client::ClientPtr client);

using StatusClock = std::function<TimePoint()>;

// The 5-second timer fired.
struct TickMsg {
  TimePoint at;
};

// The result of one refresh. `timed` marks the refresh a tick started (it arms the next tick).
struct RefreshMsg {
  std::optional<apitypes::Placement> placement;
  std::vector<apitypes::Pod> pods;
  std::optional<apitypes::PodMetrics> metrics;
  std::string metricsPod; // the pod the metrics belong to
  TimePoint at;           // when the refresh started
  std::optional<Error> err;
  bool timed = false;
};

// Rendered log lines of one stream. `stream` names the stream that sent them.
struct LogLinesMsg {
  std::string pod;
  std::vector<std::string> lines;
  std::string source;
  std::string window;
  std::uint64_t stream = 0;
};

// The stream `stream` ended (its queue was closed and drained).
struct LogEndedMsg {
  std::optional<std::string> err;
  std::uint64_t stream = 0;
};

// A pod that is terminating or whose phase is Succeeded or Failed.
bool podHasEnded(const apitypes::Pod &pod);

// One refresh: placement, its pods and the metrics of `wanted` (or of the default pod when
// `wanted` is not among them), all within kStatusRefreshTimeout of `parent`. The metrics carry
// server history when `window` is positive and the metrics pod is not `ringPod`.
RefreshMsg refreshStatus(const Context &parent, const StatusAPI &api, const std::string &name,
                         const std::string &wanted, const std::string &ringPod, Duration window,
                         TimePoint at);

// The lines of one log stream on their way to the screen: a bounded queue, the stream's
// number, and the error that ended the stream when one did.
class LogFeed {
public:
  explicit LogFeed(std::uint64_t stream) : id(stream), queue(kStatusLogQueueCapacity) {}

  // Records why the stream ended (empty: it just ended) and closes the queue.
  void finish(std::string error);
  std::optional<std::string> error() const;
  bool finished() const { return queue.closed(); }

  const std::uint64_t id;
  term::Channel<LogLinesMsg> queue;

private:
  mutable std::mutex mutex_;
  std::string error_;
};

// Reads `read` line by line, renders each non-empty line and sends them in batches of up to
// kStatusLogBatchLines: a batch goes out when it is full or when the input read so far is used
// up, so lines appear promptly. Sends wait for room or for the end of `ctx`. Ends at the end of
// the input, on a read error (returned) or when `ctx` ends.
Status pumpLogLines(const Context &ctx, const LogReader &read, const LogRenderer &renderer,
                    const LogLinesMsg &labels, LogFeed &feed);

// The log task of one pod: opens the log (follow, tail 200, timestamps when a layout is set),
// pumps it into `feed` and finishes the feed on every way out. A log that cannot be opened
// sends one line "log unavailable: <error>".
void streamLogInto(const Context &ctx, const StatusAPI &api, const std::string &pod,
                   const LogRenderer &renderer, LogFeed &feed);

// The screen's state and its update rules.
class StatusModel : public term::Model {
public:
  StatusModel(std::string placementName, std::shared_ptr<const StatusAPI> source,
              LogRenderer renderer, StatusClock clock, Duration historyWindow);
  ~StatusModel() override;
  StatusModel(const StatusModel &) = delete;
  StatusModel &operator=(const StatusModel &) = delete;

  term::Cmds init() override;
  term::Cmds update(const term::Msg &msg) override;
  term::View view() const override;

  // The picture the view draws (also the plain snapshot's).
  StatusView statusView() const;
  // Stores a good refresh result and moves the selection by the rules of picked and ended
  // pods.
  void applyRefresh(const RefreshMsg &msg);
  std::string selectedPodName() const;
  // Stops the log stream, if one runs.
  void stopLog();

  // A refresh (wanted pod and ring pod as they stand when it starts); `timed` for the timer
  // chain. One refresh runs at a time: asked for while one runs, it starts when that one
  // returns (requests made meanwhile become that one refresh).
  term::Cmds refresh(bool timed);

  std::string name;
  std::shared_ptr<const StatusAPI> api;
  LogRenderer lr;
  StatusClock now;
  std::optional<apitypes::Placement> placement;
  std::vector<apitypes::Pod> pods;
  int selected = 0;
  bool picked = false;
  std::optional<apitypes::PodMetrics> metrics;
  TimePoint fetchedAt{};
  std::string lastErr;
  Duration window{};
  SeriesRing hist;
  std::vector<std::string> lines;
  std::string logSource;
  std::string logWindow;
  std::string logErr;
  std::string logPod;
  bool follow = true;
  bool paused = false;
  int width = 100;
  int height = 30;
  bool quitting = false;

private:
  term::Cmds onKey(const std::string &key);
  term::Cmds onRefresh(const RefreshMsg &msg);
  term::Cmds onLogLines(const LogLinesMsg &msg);
  term::Cmds switchPod(int step);
  // Starts the selected pod's log when it is not the one streamed; returns the command that
  // waits for its first lines.
  term::Cmds startLog();
  term::Cmd waitForLog() const;
  term::Cmd tick() const;
  term::Cmd refreshCmd(bool timed) const;

  bool refreshing_ = false;    // a refresh is on its way
  bool refreshWanted_ = false; // another one was asked for meanwhile
  bool wantedTimed_ = false;   // ... by the timer

  struct LogTask {
    std::thread thread;
    std::shared_ptr<LogFeed> feed;
  };
  // Joins the tasks of streams that have finished.
  void reapLogTasks();

  // The stream being shown; the tasks of all streams not yet joined (replaced streams are
  // cancelled and end on their own).
  std::shared_ptr<LogFeed> feed_;
  Context logContext_;
  std::uint64_t nextStream_ = 1;
  std::vector<LogTask> logTasks_;
};

// The one-time picture for pipes and --watch=false, written to `out`; `terminalWidth` is the
// width of the terminal standard output is (none: not a terminal or unknown).
Status statusPlain(const Context &ctx, StatusModel &model, std::ostream &out, bool outputIsTerminal,
                   std::optional<int> terminalWidth);

} // namespace vantor::cli
