/*
 * Drives a status display as a message loop, or prints one snapshot when the live form is switched
 * off or no terminal serves it. Commands do the blocking work on copies of the model's values and
 * return messages; update turns these into state, and statusView hands the state to the drawing.
 * Two chains keep the screen going: a timed refresh arms the next tick when its result arrives,
 * and each accepted batch of log lines asks for the next. Log lines come from one thread per
 * stream through a bounded queue, and the stream number tells late messages from current ones.
 */
#include "cli/placement/status_screen.h"

#include "cli/kit/args.h"
#include "cli/kit/interrupt.h"
#include "client/client.h"
#include "term/tty.h"

#include <fmt/format.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vantor::cli {

namespace {

const char *kStatusLong =
    "One screen for a placement: its pods, what each one uses against what it booked, the\n"
    "host resources, and the engine log underneath. It refreshes every few seconds.\n"
    "\n"
    "Keys:\n"
    "  ⇥ / shift-⇥   switch pod       p   pause refreshing\n"
    "  f             pause the log    r   refresh now\n"
    "  q             quit\n"
    "\n"
    "The screen does not flicker: panels keep their size whether or not a value is there. It\n"
    "does not lie: a value that was not measured shows \"-\" with the reason in the status\n"
    "line, and a stale value stays visible and is marked stale, never replaced by a zero.\n"
    "\n"
    "Without a terminal (a pipe, CI) it prints ONE snapshot and exits. -o json|yaml is not\n"
    "this screen; for machine-readable numbers use \"vantor pod metrics POD -o json\".";

// The API client as the screen's data source.
class ClientStatusAPI final : public StatusAPI {
public:
  explicit ClientStatusAPI(client::ClientPtr client) : client_(std::move(client)) {}

  Result<apitypes::Placement> GetPlacement(const Context &ctx,
                                           std::string_view name) const override {
    return client_->GetPlacement(ctx, name);
  }
  Result<std::vector<apitypes::Pod>>
  ListPods(const Context &ctx, const client::PodListOptions &options) const override {
    return client_->ListPods(ctx, options);
  }
  Result<apitypes::PodMetrics> PodMetrics(const Context &ctx, std::string_view pod) const override {
    return client_->PodMetrics(ctx, pod);
  }
  Result<apitypes::PodMetrics> PodMetricsWindow(const Context &ctx, std::string_view pod,
                                                Duration window) const override {
    return client_->PodMetricsWindow(ctx, pod, window);
  }
  Result<client::LogStream> StreamPodLogs(const Context &ctx, std::string_view pod,
                                          const client::PodLogOptions &options) const override {
    return client_->StreamPodLogs(ctx, pod, options);
  }

private:
  client::ClientPtr client_;
};

// Serves both as the size of one read and as the length at which a line without an end is passed
// on.
constexpr std::size_t kLogReadBuffer = 64 * 1024;

// The empty check comes first because no index from defaultPodIndex could be read in an empty
// list; the empty name then means "no pod" to the callers.
std::string defaultPodName(const std::vector<apitypes::Pod> &pods) {
  if (pods.empty()) return {};
  return pods[static_cast<std::size_t>(defaultPodIndex(pods))].name;
}

// Gives -1 for a name that is not listed, which callers must test before they index with the
// result.
int indexOf(const std::vector<apitypes::Pod> &pods, const std::string &name) {
  for (std::size_t i = 0; i < pods.size(); ++i)
    if (pods[i].name == name) return static_cast<int>(i);
  return -1;
}

// Sends `batch` when it holds lines; false when the context ended first.
bool sendBatch(const Context &ctx, LogLinesMsg &batch, const LogLinesMsg &labels, LogFeed &feed) {
  if (batch.lines.empty()) return true;
  // The send moves the lines out of `batch`, so the copy of `labels` below makes it a usable empty
  // batch again with the right pod and stream number.
  const bool sent = feed.queue.send(std::move(batch), ctx);
  batch = labels;
  return sent;
}

} // namespace

std::shared_ptr<const StatusAPI> statusAPIFromClient(client::ClientPtr client) {
  return std::make_shared<ClientStatusAPI>(std::move(client));
}

bool podHasEnded(const apitypes::Pod &pod) {
  return pod.terminating || pod.phase == "Succeeded" || pod.phase == "Failed";
}

// The three calls share one deadline: if the placement takes 12 of the 15 seconds, pods and
// metrics have 3 left. The first failure ends the refresh and is stored in `err` rather than
// returned. Fields filled before it stay in the message, so a receiver must look at `err` before
// it applies anything.
RefreshMsg refreshStatus(const Context &parent, const StatusAPI &api, const std::string &name,
                         const std::string &wanted, const std::string &ringPod, Duration window,
                         TimePoint at) {
  const Context ctx = parent.withTimeout(kStatusRefreshTimeout);
  RefreshMsg msg;
  msg.at = at;
  auto placement = api.GetPlacement(ctx, name);
  if (!placement) {
    msg.err = placement.error();
    return msg;
  }
  msg.placement = std::move(*placement);
  auto pods = api.ListPods(ctx, client::PodListOptions{.placement = name, .training = {}});
  if (!pods) {
    msg.err = pods.error();
    return msg;
  }
  msg.pods = std::move(*pods);
  // `wanted` is empty before anything is selected and may name a pod that is gone; both cases fall
  // back to the default pod.
  const std::string metricsPod = indexOf(msg.pods, wanted) >= 0 ? wanted : defaultPodName(msg.pods);
  // A placement without pods is a good result: `err` and `metrics` stay unset, and applyRefresh
  // then leaves the model's metrics alone.
  if (metricsPod.empty()) return msg;
  // A new ring starts from the server's history; a known one only needs the live sample.
  auto metrics = window > Duration::zero() && metricsPod != ringPod
                     ? api.PodMetricsWindow(ctx, metricsPod, window)
                     : api.PodMetrics(ctx, metricsPod);
  if (!metrics) {
    msg.err = metrics.error();
    return msg;
  }
  msg.metrics = std::move(*metrics);
  // Tells applyRefresh whose numbers these are, which may be another pod than the one selected by
  // the time they arrive.
  msg.metricsPod = metricsPod;
  return msg;
}

void LogFeed::finish(std::string error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  // Closing comes after the error is stored: waitForLog reads error() as soon as it finds the
  // queue closed and drained, and would miss an error recorded later.
  queue.close();
}

std::optional<std::string> LogFeed::error() const {
  std::lock_guard lock(mutex_);
  // Empty text stands for an end without an error, so nullopt leaves the model's logErr as it is.
  if (error_.empty()) return std::nullopt;
  return error_;
}

// `pending` joins lines cut by a read. Reading "ab\ncd" and then "ef\n" gives the line "ab", which
// is sent at once, while "cd" waits and comes out as "cdef" after the second read. Whenever `take`
// or sendBatch returns false, `ctx` has ended, and the function leaves with success because nobody
// waits for the rest.
Status pumpLogLines(const Context &ctx, const LogReader &read, const LogRenderer &renderer,
                    const LogLinesMsg &labels, LogFeed &feed) {
  std::string buffer(kLogReadBuffer, '\0');
  std::string pending; // the start of a line whose end has not arrived
  LogLinesMsg batch = labels;
  auto take = [&](std::string_view line) {
    if (line.empty()) return true;
    std::string rendered = renderer.line(line);
    // Line ends are trimmed after rendering, so the '\r' of a CRLF line goes too and each entry
    // stays free of trailing breaks.
    while (!rendered.empty() && (rendered.back() == '\n' || rendered.back() == '\r'))
      rendered.pop_back();
    batch.lines.push_back(std::move(rendered));
    // A full batch goes out at once. If one read brings 450 non-empty lines, two batches of 200
    // leave from here and the other 50 leave when the chunk is used up.
    if (batch.lines.size() < kStatusLogBatchLines) return true;
    return sendBatch(ctx, batch, labels, feed);
  };
  while (true) {
    Result<std::size_t> got = read(buffer.data(), buffer.size());
    if (!got || *got == 0) {
      // The last line may lack its line end.
      const bool going = take(pending) && sendBatch(ctx, batch, labels, feed);
      // A read error counts only while the receiver is still there; if the last send was given up,
      // the cancellation is the real end.
      if (!got && going) return fail(got.error());
      return {};
    }
    std::string_view chunk(buffer.data(), *got);
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      if (end == std::string_view::npos) {
        // `pending` is below 64 KiB before this and a chunk is at most 64 KiB, so an unfinished
        // line never grows to 128 KiB in memory.
        pending.append(chunk);
        // A line longer than the buffer is shown in buffer-sized pieces.
        if (pending.size() >= kLogReadBuffer) {
          if (!take(pending)) return {};
          pending.clear();
        }
        break;
      }
      pending.append(chunk.substr(0, end));
      if (!take(pending)) return {};
      pending.clear();
      chunk.remove_prefix(end + 1);
    }
    // What was read is used up: show it now rather than wait for a full batch.
    if (!sendBatch(ctx, batch, labels, feed)) return {};
  }
}

// Body of a log thread. It must finish the feed before it returns, since reapLogTasks joins a
// thread on the strength of a finished feed and waitForLog learns of the end through the closed
// queue.
void streamLogInto(const Context &ctx, const StatusAPI &api, const std::string &pod,
                   const LogRenderer &renderer, LogFeed &feed) {
  client::PodLogOptions options;
  options.follow = true;
  options.tail = kStatusLogTail;
  options.timestamps = !renderer.timeFormat().empty();
  auto stream = api.StreamPodLogs(ctx, pod, options);
  if (!stream) {
    // After a cancellation the failed open is only a result of switching pods or quitting, so no
    // line is sent for it.
    if (!ctx.done()) {
      LogLinesMsg msg;
      msg.pod = pod;
      msg.stream = feed.id;
      msg.lines = {"log unavailable: " + stream.error().message()};
      feed.queue.send(std::move(msg), ctx);
    }
    // The error already went out as a log line; passing it here as well would also put it in
    // logErr.
    feed.finish({});
    return;
  }
  // Each batch starts as a copy of these labels. The source and window are known only once the
  // stream is open, while the pod and stream number let onLogLines drop batches of a replaced
  // stream.
  LogLinesMsg labels;
  labels.pod = pod;
  labels.source = stream->source;
  labels.window = stream->window;
  labels.stream = feed.id;
  Status pumped = pumpLogLines(
      ctx, [&](char *buf, std::size_t n) { return stream->read(buf, n); }, renderer, labels, feed);
  stream->close();
  // An error after cancellation is dropped, because the read was most likely broken off by the
  // cancellation itself.
  feed.finish(pumped || ctx.done() ? std::string() : pumped.error().message());
}

StatusModel::StatusModel(std::string placementName, std::shared_ptr<const StatusAPI> source,
                         LogRenderer renderer, StatusClock clock, Duration historyWindow)
    : name(std::move(placementName)), api(std::move(source)), lr(std::move(renderer)),
      now(std::move(clock)), window(historyWindow) {}

// Cancelling must come before joining: a followed log has no natural end, and its thread may also
// be waiting for room in a full queue. Only the current stream is cancelled here, as startLog
// cancelled each earlier one when it replaced it.
StatusModel::~StatusModel() {
  stopLog();
  for (LogTask &task : logTasks_)
    task.thread.join();
}

// Joins without a noticeable wait, since only finished feeds qualify. A stream that is still
// winding down stays in the list until the next startLog or the destructor.
void StatusModel::reapLogTasks() {
  std::erase_if(logTasks_, [](LogTask &task) {
    if (!task.feed->finished()) return false;
    task.thread.join(); // the task only returns after finishing its feed
    return true;
  });
}

term::Cmd StatusModel::tick() const {
  return term::Cmd::after(
      std::chrono::duration_cast<std::chrono::milliseconds>(kStatusRefreshPeriod),
      [](TimePoint at) -> term::Msg { return TickMsg{at}; });
}

// Everything is captured by value, so the task never touches the model, whose selection and ring
// may change while the calls run. The clock is read when the task runs, not when the command is
// made.
term::Cmd StatusModel::refreshCmd(bool timed) const {
  return term::Cmd::task([api = api, name = name, wanted = selectedPodName(), ringPod = hist.pod,
                          window = window, now = now, timed](const Context &ctx) -> term::Msg {
    RefreshMsg msg = refreshStatus(ctx, *api, name, wanted, ringPod, window, now());
    if (ctx.done() && msg.err) return {}; // the screen is closing
    msg.timed = timed;
    return msg;
  });
}

term::Cmds StatusModel::refresh(bool timed) {
  if (refreshing_) {
    refreshWanted_ = true;
    // The timed mark must survive merging. If a tick falls into a refresh started by a key, the
    // one follow-up has to be timed, or no result would arm the next tick and the automatic
    // refresh would stop.
    wantedTimed_ = wantedTimed_ || timed;
    return {};
  }
  refreshing_ = true;
  return {refreshCmd(timed)};
}

term::Cmds StatusModel::init() {
  // Untimed, because the tick is added separately below; a timed refresh would start a second
  // timer chain beside it.
  term::Cmds cmds = refresh(false);
  cmds.push_back(tick());
  return cmds;
}

term::Cmds StatusModel::update(const term::Msg &msg) {
  if (const auto *key = std::any_cast<term::KeyMsg>(&msg)) return onKey(key->key);
  if (const auto *refresh = std::any_cast<RefreshMsg>(&msg)) return onRefresh(*refresh);
  if (const auto *logLines = std::any_cast<LogLinesMsg>(&msg)) return onLogLines(*logLines);
  if (const auto *ended = std::any_cast<LogEndedMsg>(&msg)) {
    // Only the end of the stream being shown detaches it: a replaced stream's end may arrive
    // after its successor started.
    if (!feed_ || ended->stream != feed_->id) return {};
    if (ended->err) logErr = *ended->err;
    // With logPod empty, startLog no longer takes the selected pod for the one being streamed, so
    // the next good refresh opens its log again.
    logPod.clear();
    feed_.reset();
    return {};
  }
  if (std::any_cast<TickMsg>(&msg)) {
    // While paused the tick renews itself, which keeps the chain alive without fetching.
    if (paused) return {tick()};
    // The next tick is armed by the result, so the period counts from the end of a refresh: one
    // that takes 2 seconds puts 7 seconds between ticks.
    return refresh(true);
  }
  if (const auto *size = std::any_cast<term::WindowSizeMsg>(&msg)) {
    width = size->width;
    height = size->height;
  }
  return {};
}

term::Cmds StatusModel::onRefresh(const RefreshMsg &msg) {
  term::Cmds cmds;
  // Armed before the error is looked at, so a failed refresh does not end the timer chain.
  if (msg.timed) cmds.push_back(tick());
  if (msg.err) {
    lastErr = msg.err->message();
  } else {
    lastErr.clear();
    // Runs before startLog, since the new pod list may move the selection and with it the log to
    // show. On an error neither runs, and the last good values stay on screen.
    applyRefresh(msg);
    for (term::Cmd &cmd : startLog())
      cmds.push_back(std::move(cmd));
  }
  // Must be cleared before the call to refresh below, which would otherwise only note the request
  // again and start nothing. By now the new state is applied, so the follow-up asks for the pod
  // selected now.
  refreshing_ = false;
  if (std::exchange(refreshWanted_, false))
    for (term::Cmd &cmd : refresh(std::exchange(wantedTimed_, false)))
      cmds.push_back(std::move(cmd));
  return cmds;
}

void StatusModel::applyRefresh(const RefreshMsg &msg) {
  // Taken before `pods` is replaced, because `selected` is an index into the old list. With a, b,
  // c and c selected, a new list b, c moves the index from 2 to 1.
  const std::string remembered = selectedPodName();
  placement = msg.placement;
  pods = msg.pods;
  fetchedAt = msg.at;
  if (msg.metrics) {
    metrics = msg.metrics;
    if (msg.metricsPod != hist.pod) {
      // Samples of two pods must not share a graph, so a change of pod starts an empty ring with
      // that pod's history. The name stored here becomes the ringPod of the next refresh, which
      // then fetches the live sample only.
      hist = SeriesRing{};
      hist.pod = msg.metricsPod;
      hist.seed(msg.metrics->history);
    }
    hist.sample(msg.metrics);
  }
  // The default is set first and overridden below. With no pods the index is 0, which
  // selectedPodName catches by its range check.
  selected = pods.empty() ? 0 : defaultPodIndex(pods);
  const int again = indexOf(pods, remembered);
  // A pod the user picked stays selected after it ended; a default choice gives way.
  if (again >= 0 && (picked || !podHasEnded(pods[static_cast<std::size_t>(again)])))
    selected = again;
}

std::string StatusModel::selectedPodName() const {
  if (selected < 0 || static_cast<std::size_t>(selected) >= pods.size()) return {};
  return pods[static_cast<std::size_t>(selected)].name;
}

term::Cmds StatusModel::onLogLines(const LogLinesMsg &msg) {
  const bool current = feed_ && msg.stream == feed_->id;
  if (!current || (!msg.pod.empty() && msg.pod != logPod)) return {}; // stale: not waited on
  if (!msg.source.empty()) logSource = msg.source;
  if (!msg.window.empty()) logWindow = msg.window;
  // With the log paused, lines are dropped, yet the next batch is still waited for; otherwise the
  // queue of 8 batches would fill and block the log thread.
  if (follow) {
    lines.insert(lines.end(), msg.lines.begin(), msg.lines.end());
    // Drops the oldest lines beyond the limit: 1950 kept lines plus a batch of 200 make 2150, so
    // the first 150 go.
    if (lines.size() > kStatusLogKeptLines)
      lines.erase(lines.begin(),
                  lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - kStatusLogKeptLines));
  }
  return {waitForLog()};
}

// The old stream must be cancelled before logContext_ is replaced, as its context is reachable
// only through that member. Calling this again for the pod already streamed does nothing, so it
// can follow each refresh.
term::Cmds StatusModel::startLog() {
  const std::string pod = selectedPodName();
  if (pod.empty() || pod == logPod) return {};
  stopLog();
  logPod = pod;
  lines.clear();
  logErr.clear();
  logSource.clear();
  logWindow.clear();
  // A fresh number for each stream, because the pod name is not enough: switching away and back
  // streams the same pod twice.
  feed_ = std::make_shared<LogFeed>(nextStream_++);
  logContext_ = Context().withCancel();
  reapLogTasks();
  // The thread holds copies and shared pointers but no pointer to the model, so replacing feed_ or
  // logContext_ does not disturb it.
  std::thread task([ctx = logContext_, source = api, pod, renderer = lr, feed = feed_] {
    streamLogInto(ctx, *source, pod, renderer, *feed);
  });
  logTasks_.push_back(LogTask{std::move(task), feed_});
  return {waitForLog()};
}

// Capturing the feed ties the answer to the stream current at this moment. Of a closed queue the
// remaining batches are received first, and only then is the end reported.
term::Cmd StatusModel::waitForLog() const {
  return term::Cmd::task([feed = feed_](const Context &ctx) -> term::Msg {
    if (auto msg = feed->queue.receive(ctx)) return std::move(*msg);
    if (ctx.done()) return {};
    return LogEndedMsg{feed->error(), feed->id};
  });
}

void StatusModel::stopLog() {
  // Only signals the thread; joining is left to reapLogTasks and the destructor, so a key press
  // does not wait for a read to return.
  logContext_.cancel();
}

term::Cmds StatusModel::switchPod(int step) {
  if (pods.size() < 2) return {};
  const int count = static_cast<int>(pods.size());
  // The remainder of a negative number is negative in C++, hence the added count: stepping back
  // from 0 among 3 pods gives -1, then 2.
  selected = ((selected + step) % count + count) % count;
  picked = true;
  // If a refresh is already running, its metrics belong to the former pod; the queued one then
  // fetches those of the new pod.
  term::Cmds cmds = refresh(false);
  for (term::Cmd &cmd : startLog())
    cmds.push_back(std::move(cmd));
  return cmds;
}

term::Cmds StatusModel::onKey(const std::string &key) {
  if (key == "q" || key == "esc" || key == "ctrl+c") {
    quitting = true;
    stopLog();
    return {term::Cmd::quit()};
  }
  if (key == "p") {
    paused = !paused;
    // Resuming refreshes at once but untimed, as the ticks went on during the pause.
    if (!paused) return refresh(false);
    return {};
  }
  if (key == "r") return refresh(false);
  if (key == "f") {
    follow = !follow;
    return {};
  }
  if (key == "tab" || key == "right" || key == "l") return switchPod(1);
  if (key == "shift+tab" || key == "left" || key == "h") return switchPod(-1);
  return {};
}

StatusView StatusModel::statusView() const {
  StatusView view;
  view.placement = placement;
  view.pods = pods;
  view.selected = selected;
  view.metrics = metrics;
  view.now = now();
  view.fetchedAt = fetchedAt;
  view.lastErr = lastErr;
  view.logSource = logSource;
  view.logWindow = logWindow;
  view.logErr = logErr;
  view.lines = lines;
  view.follow = follow;
  view.paused = paused;
  view.color = lr.color();
  view.series = hist.data;
  view.graph = true;
  // The history part of the label appears only when the ring really was seeded, not merely when a
  // window was asked for.
  view.windowLabel = window > Duration::zero() && hist.seeded ? shortDuration(window) + " + live"
                                                              : std::string("live");
  return view;
}

term::View StatusModel::view() const {
  return term::View{renderStatus(width, height, statusView()), !quitting};
}

// Uses the same refresh, apply and view steps as the live screen, without the loop or a log
// thread. A failed refresh returns before anything is written.
Status statusPlain(const Context &ctx, StatusModel &model, std::ostream &out, bool outputIsTerminal,
                   std::optional<int> terminalWidth) {
  RefreshMsg msg = refreshStatus(ctx, *model.api, model.name, std::string(), model.hist.pod,
                                 model.window, model.now());
  if (msg.err) return fail(*msg.err);
  model.applyRefresh(msg);
  StatusView view = model.statusView();
  view.lines.clear();
  view.follow = false;
  view.snapshot = true;
  // Output to a pipe or file stays uncoloured even when the renderer has colour on.
  view.color = outputIsTerminal && model.lr.color();
  const int width = outputIsTerminal ? terminalWidth.value_or(100) : 100;
  out << renderStatus(width, 18, view) << "\n\n";
  const std::string pod = model.selectedPodName();
  if (!pod.empty()) out << fmt::format("log: vantor pod logs {} -f\n", pod);
  out.flush();
  // Checked after the flush, since a buffered write may fail only then.
  if (!out) return fail("writing the status snapshot failed");
  return {};
}

namespace {

struct StatusFlags {
  std::string timeFormat;
  std::string color = "auto";
  bool watch = true;
  Duration window = std::chrono::minutes(15);
};

// The keys come from standard input when it is a terminal, else from the controlling
// terminal; none when there is no terminal to read.
std::optional<int> keyboard() {
  if (term::isTerminal(STDIN_FILENO)) return STDIN_FILENO;
  // O_NOCTTY keeps the open from acquiring a controlling terminal, and O_CLOEXEC keeps the
  // descriptor out of executed programs. The caller closes it when it is not standard input.
  const int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  return fd;
}

} // namespace

std::unique_ptr<cmdline::Command> newPlacementStatusCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "status NAME";
  command->shortHelp = "Live screen: pods, booked vs. used, engine log";
  command->longHelp = kStatusLong;
  command->validateArgs = requireOneArg;
  // Shared with the run function below, because the flag set keeps pointers into this object that
  // are used after this function has returned.
  auto flags = std::make_shared<StatusFlags>();
  auto &set = command->flags();
  set.addString(&flags->timeFormat, "time-format", "", "",
                "log timestamp layout: iso (default), full, time, off, or a custom layout");
  set.addString(&flags->color, "color", "", "auto",
                "colorize the screen and log: auto, always, never");
  set.addBool(&flags->watch, "watch", "", true,
              "keep the screen live (ignored without a terminal)");
  set.addDuration(&flags->window, "window", "", std::chrono::minutes(15),
                  "server-side history the graphs start with (1m..6h; 0 = only what the screen "
                  "samples itself)");
  command->run = [&options, flags](cmdline::CommandRun &run) -> Status {
    VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
    VANTOR_TRY_ASSIGN(std::string layout, resolveTimeFormat(flags->timeFormat));
    VANTOR_TRY_ASSIGN(const bool color, resolveColor(flags->color));
    StatusModel model(
        run.args[0], statusAPIFromClient(client), LogRenderer(std::move(layout), color),
        [] { return std::chrono::system_clock::now(); }, flags->window);
    const Context ctx = cmdContext(run);
    const bool outputIsTerminal = term::isTerminal(STDOUT_FILENO);
    // The terminal is opened only when the live screen is possible and wanted; a missing keyboard
    // leads to the snapshot just like --watch=false.
    std::optional<int> input = outputIsTerminal && flags->watch ? keyboard() : std::nullopt;
    if (!input) {
      std::optional<int> width;
      if (auto size = term::terminalSize(STDOUT_FILENO)) width = size->columns;
      return statusPlain(ctx, model, run.out, outputIsTerminal, width);
    }
    // Buffered text must go out before the screen starts writing to the descriptor directly.
    run.out.flush();
    Status result = term::runProgram(ctx, model, term::Terminal{*input, STDOUT_FILENO});
    if (*input != STDIN_FILENO) ::close(*input);
    // The screen runs until it is quit; an interrupt quits it too (a termination is an error).
    if (!result) return quietWhenCancelled(ctx, std::move(result));
    if (cancelledByUser(ctx)) return {};
    if (auto ended = ctx.error()) return fail(*ended);
    return {};
  };
  return command;
}

} // namespace vantor::cli
