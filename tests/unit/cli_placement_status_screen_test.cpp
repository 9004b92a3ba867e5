/*
 * Drives the status screen's model without a terminal: tests feed it messages and look at the
 * commands it returns, at its fields and at the calls a fake API has recorded. A refresh is a
 * command whose RefreshMsg goes back into update, which may answer with a timer for the next
 * refresh and a receive on the pod's log. The first tests hold the model to one refresh and one
 * timer chain at a time, the next ones to its choice of pod and metrics. The log tests then check
 * that stream numbers keep late messages out and that a bounded queue links the reader to the
 * screen. The last test prints one plain snapshot from the same model.
 */
#include "cli/placement/status_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::cli {
namespace {

using namespace std::chrono_literals;

apitypes::Pod pod(std::string name, std::string phase = "Running", bool terminating = false) {
  apitypes::Pod p;
  p.name = std::move(name);
  p.phase = std::move(phase);
  p.terminating = terminating;
  return p;
}

// Serves a fixed placement and pod list and records which calls were made.
class FakeStatusAPI : public StatusAPI {
public:
  std::vector<apitypes::Pod> pods;
  // When set, the matching calls are recorded and then return this error.
  std::optional<std::string> failPlacement;
  std::optional<std::string> failMetrics;
  // Guards calls, which record and takeCalls touch under the lock because log streams are opened
  // on another thread. The fields above are not guarded; StreamPodLogs does not read them.
  mutable std::mutex mutex;
  mutable std::vector<std::string> calls;

  Result<apitypes::Placement> GetPlacement(const Context &, std::string_view name) const override {
    record(fmt::format("placement {}", name));
    if (failPlacement) return fail(*failPlacement);
    apitypes::Placement placement;
    placement.name = std::string(name);
    return placement;
  }
  Result<std::vector<apitypes::Pod>> ListPods(const Context &,
                                              const client::PodListOptions &o) const override {
    record(fmt::format("pods {}", o.placement));
    return pods;
  }
  Result<apitypes::PodMetrics> PodMetrics(const Context &, std::string_view pod) const override {
    record(fmt::format("metrics {}", pod));
    if (failMetrics) return fail(*failMetrics);
    apitypes::PodMetrics metrics;
    metrics.pod = std::string(pod);
    return metrics;
  }
  Result<apitypes::PodMetrics> PodMetricsWindow(const Context &, std::string_view pod,
                                                Duration window) const override {
    // The word "window" in the record tells a request for history from a single live sample.
    record(fmt::format("metrics {} window {}", pod, formatDuration(window)));
    if (failMetrics) return fail(*failMetrics);
    apitypes::PodMetrics metrics;
    metrics.pod = std::string(pod);
    return metrics;
  }
  Result<client::LogStream> StreamPodLogs(const Context &, std::string_view pod,
                                          const client::PodLogOptions &) const override {
    record(fmt::format("logs {}", pod));
    // No log can be opened here, so a stream brings just its error line and its end.
    return fail("no log here");
  }

  // Empties the list as well, so the next take holds only calls made since.
  std::vector<std::string> takeCalls() const {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }

private:
  void record(std::string call) const {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

struct Screen {
  // Declared before model, because members are built in this order and the model is given the
  // pointer.
  std::shared_ptr<FakeStatusAPI> api = std::make_shared<FakeStatusAPI>();
  StatusModel model;

  // The clock stands still, one hour after TimePoint{}, so no age depends on the time the test
  // takes.
  explicit Screen(std::vector<apitypes::Pod> pods, Duration window = 15min)
      : model(
            "qwen", api, LogRenderer(), [] { return TimePoint{} + 1h; }, window) {
    // The model shares this object, so a test changes what the next refresh finds by assigning
    // pods again.
    api->pods = std::move(pods);
  }

  // Runs the refresh among `cmds` (the first command that is no timer) and feeds its result.
  term::Cmds feedRefresh(const term::Cmds &cmds) {
    for (const term::Cmd &cmd : cmds)
      if (cmd.delay() == 0ms && !cmd.isQuit()) {
        // A command that yields another message is run too; its message is lost and the search
        // goes on.
        term::Msg msg = cmd.run(Context());
        if (std::any_cast<RefreshMsg>(&msg)) return model.update(msg);
      }
    // Marks the test as failed but lets it run on, with no commands.
    ADD_FAILURE() << "no refresh among the commands";
    return {};
  }
  term::Cmds key(const std::string &name) { return model.update(term::KeyMsg{name}); }
};

// The last metrics call among `calls`. Log streams open on a thread of their own, so their calls
// may come after it.
std::string lastMetricsCall(const std::vector<std::string> &calls) {
  for (auto call = calls.rbegin(); call != calls.rend(); ++call)
    if (call->starts_with("metrics ")) return *call;
  return "";
}

// Timers are told apart by their delay alone.
int timers(const term::Cmds &cmds) {
  int count = 0;
  for (const term::Cmd &cmd : cmds)
    if (cmd.delay() == kStatusRefreshPeriod) ++count;
  return count;
}

TEST(StatusScreen, ExactlyOneTimerChain) {
  Screen screen({pod("qwen-0"), pod("qwen-1")});
  const term::Cmds start = screen.model.init();
  // The refresh itself and the first timer.
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(timers(start), 1);
  // The first refresh and key refreshes arm no timer; a timed refresh arms the next one.
  EXPECT_EQ(timers(screen.feedRefresh(start)), 0);
  EXPECT_EQ(timers(screen.feedRefresh(screen.key("r"))), 0);
  EXPECT_EQ(timers(screen.feedRefresh(screen.key("r"))), 0);
  const term::Cmds ticked = screen.model.update(TickMsg{});
  // The tick arms nothing; its refresh does once the result is in, so ticks cannot pile up behind
  // a slow server.
  EXPECT_EQ(timers(ticked), 0);
  EXPECT_EQ(timers(screen.feedRefresh(ticked)), 1);
  // A failed timed refresh keeps the chain alive, and keeps the last good data.
  screen.api->failPlacement = "server down";
  EXPECT_EQ(timers(screen.feedRefresh(screen.model.update(TickMsg{}))), 1);
  EXPECT_EQ(screen.model.lastErr, "server down");
  EXPECT_EQ(screen.model.pods.size(), 2u);
}

TEST(StatusScreen, OneRefreshAtATime) {
  Screen screen({pod("qwen-0")});
  const term::Cmds start = screen.model.init();
  // While the first refresh runs, keys and the timer only ask for one more.
  EXPECT_TRUE(screen.key("r").empty());
  EXPECT_TRUE(screen.key("r").empty());
  EXPECT_TRUE(screen.model.update(TickMsg{}).empty());
  const term::Cmds next = screen.feedRefresh(start);
  // The timer armed by init has already fired above, so this result must not start another chain
  // beside the waiting refresh.
  EXPECT_EQ(timers(next), 0);
  // The waiting refresh was asked for by the timer, so it carries the chain on.
  EXPECT_EQ(timers(screen.feedRefresh(next)), 1);
  // With nothing running, the key starts its refresh at once.
  EXPECT_EQ(screen.key("r").size(), 1u);
}

TEST(StatusScreen, PauseHoldsRefreshesButKeepsTheTimer) {
  Screen screen({pod("qwen-0")});
  screen.feedRefresh(screen.model.init());
  EXPECT_TRUE(screen.key("p").empty());
  EXPECT_TRUE(screen.model.paused);
  const term::Cmds ticked = screen.model.update(TickMsg{});
  // The one command is the next timer; without it there would be no timed refreshes after the
  // pause.
  ASSERT_EQ(ticked.size(), 1u);
  EXPECT_EQ(ticked[0].delay(), kStatusRefreshPeriod);
  // Drops the calls of the first refresh, so what is seen below must come from unpausing.
  screen.api->takeCalls();
  // Unpausing refreshes at once.
  screen.feedRefresh(screen.key("p"));
  EXPECT_FALSE(screen.model.paused);
  EXPECT_FALSE(screen.api->takeCalls().empty());
}

TEST(StatusScreen, MetricsPodAndHistoryWindow) {
  Screen screen({pod("qwen-0", "Succeeded"), pod("qwen-1"), pod("qwen-2")});
  screen.feedRefresh(screen.model.init());
  // The default pod is the first running one; a new ring asks for server history.
  EXPECT_EQ(screen.model.selectedPodName(), "qwen-1");
  EXPECT_EQ(screen.model.hist.pod, "qwen-1");
  std::vector<std::string> calls = screen.api->takeCalls();
  EXPECT_EQ(lastMetricsCall(calls), "metrics qwen-1 window 15m0s");
  // The same pod again: one live sample.
  screen.feedRefresh(screen.key("r"));
  EXPECT_EQ(lastMetricsCall(screen.api->takeCalls()), "metrics qwen-1");
  // A switched pod seeds a new ring.
  screen.feedRefresh(screen.key("tab"));
  EXPECT_EQ(screen.model.hist.pod, "qwen-2");
  calls = screen.api->takeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "metrics qwen-2 window 15m0s"), calls.end());

  // A window of 0 asks for no history, so even a new ring starts with a single live sample.
  Screen live({pod("qwen-0")}, 0s);
  live.feedRefresh(live.model.init());
  EXPECT_EQ(lastMetricsCall(live.api->takeCalls()), "metrics qwen-0");
  EXPECT_EQ(live.model.statusView().windowLabel, "live");
}

TEST(StatusScreen, PickedPodStaysAfterItEndsDefaultGivesWay) {
  Screen screen({pod("qwen-0"), pod("qwen-1")});
  screen.feedRefresh(screen.model.init());
  ASSERT_EQ(screen.model.selectedPodName(), "qwen-0");
  // Chosen by default: when it ends, the running pod takes over.
  screen.api->pods = {pod("qwen-0", "Failed"), pod("qwen-1")};
  screen.feedRefresh(screen.key("r"));
  EXPECT_EQ(screen.model.selectedPodName(), "qwen-1");
  // Picked by the user: it stays even though it ended.
  screen.feedRefresh(screen.key("shift+tab"));
  // The key press itself sets picked, and from here on the ended pod is no longer replaced.
  EXPECT_TRUE(screen.model.picked);
  EXPECT_EQ(screen.model.selectedPodName(), "qwen-0");
  // Failed and terminating at once is still no reason to leave a picked pod.
  screen.api->pods = {pod("qwen-0", "Failed", true), pod("qwen-1")};
  screen.feedRefresh(screen.key("r"));
  EXPECT_EQ(screen.model.selectedPodName(), "qwen-0");
  // A picked pod that is gone gives way as well.
  screen.api->pods = {pod("qwen-1"), pod("qwen-3")};
  screen.feedRefresh(screen.key("r"));
  EXPECT_EQ(screen.model.selectedPodName(), "qwen-1");
}

TEST(StatusScreen, PodSwitchKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string selected;
  };
  // From qwen-0 the steps wrap round among three pods: one back is qwen-2, and three forward end
  // at qwen-0 again. Keys without a meaning here change nothing.
  const std::vector<Case> cases = {
      {{"tab"}, "qwen-1"},
      {{"right"}, "qwen-1"},
      {{"l"}, "qwen-1"},
      {{"shift+tab"}, "qwen-2"},
      {{"left"}, "qwen-2"},
      {{"h"}, "qwen-2"},
      {{"tab", "tab", "tab"}, "qwen-0"},
      {{"x", "enter", "space"}, "qwen-0"},
  };
  for (const Case &c : cases) {
    Screen screen({pod("qwen-0"), pod("qwen-1"), pod("qwen-2")});
    screen.feedRefresh(screen.model.init());
    for (const std::string &k : c.keys)
      screen.key(k);
    EXPECT_EQ(screen.model.selectedPodName(), c.selected) << c.keys.front();
  }
  // With one pod, switching does nothing at all.
  Screen single({pod("qwen-0")});
  single.feedRefresh(single.model.init());
  // Empty means that not even a refresh is started, and the key does not count as a pick.
  EXPECT_TRUE(single.key("tab").empty());
  EXPECT_TRUE(single.key("shift+tab").empty());
  EXPECT_FALSE(single.model.picked);
}

TEST(StatusScreen, QuitKeys) {
  for (const char *k : {"q", "esc", "ctrl+c"}) {
    Screen screen({pod("qwen-0")});
    // Neither init nor a refresh has run, so quitting must work before the first data.
    const term::Cmds cmds = screen.key(k);
    ASSERT_EQ(cmds.size(), 1u) << k;
    EXPECT_TRUE(cmds[0].isQuit()) << k;
    EXPECT_TRUE(screen.model.quitting);
    // The last view gives up the alternate screen, so the terminal goes back to its normal one.
    EXPECT_FALSE(screen.model.view().altScreen);
  }
}

// Delivers what the current log stream sends until `wanted` messages arrived.
std::vector<term::Msg> drainLog(Screen &screen, term::Cmds cmds, std::size_t wanted) {
  std::vector<term::Msg> seen;
  while (seen.size() < wanted && !cmds.empty()) {
    // The log receive is the last command here. The timeout bounds the wait if the stream stays
    // silent.
    term::Msg msg = cmds.back().run(Context().withTimeout(5s));
    seen.push_back(msg);
    cmds = screen.model.update(msg);
  }
  return seen;
}

TEST(StatusScreen, UnopenableLogShowsOneLineThenEnds) {
  Screen screen({pod("qwen-0")});
  const term::Cmds afterRefresh = screen.feedRefresh(screen.model.init());
  ASSERT_EQ(screen.model.logPod, "qwen-0");
  // Two messages: the line with the reason, then the end that clears logPod.
  const auto seen = drainLog(screen, afterRefresh, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::any_cast<LogEndedMsg>(&seen[1]));
  EXPECT_EQ(screen.model.lines, std::vector<std::string>{"log unavailable: no log here"});
  EXPECT_EQ(screen.model.logPod, "");
}

TEST(StatusScreen, StaleLogMessagesAreDropped) {
  Screen screen({pod("qwen-0"), pod("qwen-1")});
  const term::Cmds first = screen.feedRefresh(screen.model.init());
  ASSERT_EQ(screen.model.logPod, "qwen-0");
  // The first stream's messages (stream 1), arriving after the switch to qwen-1 (stream 2).
  screen.feedRefresh(screen.key("tab"));
  ASSERT_EQ(screen.model.logPod, "qwen-1");
  // Replaces what the streams have shown so far, so the check below sees just what the late
  // messages do.
  screen.model.lines = {"kept"};
  // The empty answer also means that receiving from the old stream is not taken up again.
  EXPECT_TRUE(screen.model.update(LogLinesMsg{"qwen-0", {"old"}, "", "", 1}).empty());
  EXPECT_TRUE(screen.model.update(LogLinesMsg{"", {"old"}, "", "", 1}).empty());
  // An end message carries no pod name, so the stream number has to tell a late end from a current
  // one.
  EXPECT_TRUE(screen.model.update(LogEndedMsg{"broken", 1}).empty());
  EXPECT_EQ(screen.model.lines, std::vector<std::string>{"kept"});
  EXPECT_EQ(screen.model.logPod, "qwen-1"); // the late end did not detach the new stream
  EXPECT_EQ(screen.model.logErr, "");
  // The current stream's end detaches it and shows its error.
  screen.model.update(LogEndedMsg{"broken", 2});
  EXPECT_EQ(screen.model.logPod, "");
  EXPECT_EQ(screen.model.logErr, "broken");
  (void)first;
}

TEST(StatusScreen, LogFollowAndBounds) {
  Screen screen({pod("qwen-0")});
  screen.feedRefresh(screen.model.init());
  // Has to match the stream opened by the refresh above, or the batches would be dropped as stale.
  const std::uint64_t stream = 1;
  auto batch = [&](int from, int count) {
    LogLinesMsg msg{"qwen-0", {}, "pod qwen-0", "", stream};
    for (int i = from; i < from + count; ++i)
      msg.lines.push_back(std::to_string(i));
    return msg;
  };
  screen.model.lines.clear();
  // 11 batches of 200 make 2200 lines; 2000 are kept, so 0 to 199 go and 200 is in front.
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(screen.model.update(batch(i * 200, 200)).size(), 1u); // waits for more
  ASSERT_EQ(screen.model.lines.size(), kStatusLogKeptLines);
  EXPECT_EQ(screen.model.lines.front(), "200");
  EXPECT_EQ(screen.model.lines.back(), "2199");
  EXPECT_EQ(screen.model.logSource, "pod qwen-0");
  // Paused log: lines are dropped, the shown ones stay; unpausing shows new lines only.
  screen.key("f");
  // Still one command: a paused log goes on receiving, else the queue would fill up and hold the
  // reader.
  EXPECT_EQ(screen.model.update(batch(5000, 3)).size(), 1u);
  EXPECT_EQ(screen.model.lines.back(), "2199");
  screen.key("f");
  screen.model.update(batch(6000, 1));
  EXPECT_EQ(screen.model.lines.back(), "6000");
  EXPECT_EQ(screen.model.lines[screen.model.lines.size() - 2], "2199");
}

// A reader over fixed chunks, one per call.
LogReader chunks(std::vector<std::string> parts) {
  // The position is behind a shared pointer, so copies of the reader go on from the same chunk.
  auto state =
      std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(parts), 0);
  return [state](char *buf, std::size_t n) -> Result<std::size_t> {
    auto &[list, next] = *state;
    // Zero bytes mark the end of the stream.
    if (next == list.size()) return std::size_t{0};
    const std::string &part = list[next++];
    // A part has to fit the caller's buffer, as it is handed over whole; the longest one used
    // below has 2140 bytes.
    EXPECT_LE(part.size(), n);
    std::copy(part.begin(), part.end(), buf);
    return part.size();
  };
}

// Takes what is queued now without waiting, so call it once the pump has returned.
std::vector<std::vector<std::string>> batchesOf(LogFeed &feed) {
  std::vector<std::vector<std::string>> batches;
  while (auto msg = feed.queue.tryReceive())
    batches.push_back(msg->lines);
  return batches;
}

TEST(StatusScreenLog, BatchesFollowTheInput) {
  std::string many;
  for (int i = 0; i < 450; ++i)
    many += "l" + std::to_string(i) + "\n";
  // The feed's number is the same 7 that the labels carry as their stream.
  LogFeed feed(7);
  LogLinesMsg labels{"qwen-0", {}, "src", "win", 7};
  // The pump gets its own thread, because it blocks when the queue is full and this one has to
  // empty it. finish ends the receive loop below.
  std::thread reader([&] {
    const Status pumped = pumpLogLines(Context(), chunks({"a\n\nb", "c\r\n", many, "tail"}),
                                       LogRenderer(), labels, feed);
    EXPECT_TRUE(pumped);
    feed.finish({});
  });
  std::vector<std::vector<std::string>> batches;
  while (auto msg = feed.queue.receive(Context())) {
    EXPECT_EQ(msg->pod, "qwen-0");
    EXPECT_EQ(msg->source, "src");
    EXPECT_EQ(msg->stream, 7u);
    batches.push_back(msg->lines);
  }
  reader.join();
  // A batch per read: empty lines skipped, a line split over reads joined, full batches of 200,
  // the last line without its line end.
  ASSERT_EQ(batches.size(), 6u);
  // The first read holds back b, which has no line end yet; the second completes it to "bc" and
  // loses the carriage return.
  EXPECT_EQ(batches[0], (std::vector<std::string>{"a"}));
  EXPECT_EQ(batches[1], (std::vector<std::string>{"bc"}));
  // One read of 450 lines is split into 200, 200 and 50.
  EXPECT_EQ(batches[2].size(), 200u);
  EXPECT_EQ(batches[3].size(), 200u);
  EXPECT_EQ(batches[4].size(), 50u);
  EXPECT_EQ(batches[4].back(), "l449");
  EXPECT_EQ(batches[5], (std::vector<std::string>{"tail"}));
  EXPECT_FALSE(feed.error());
}

TEST(StatusScreenLog, FullQueueWaitsAndCancelEndsTheTask) {
  LogFeed feed(1);
  const Context ctx = Context().withCancel();
  // Each part makes one batch, five more than the queue can hold, so the pump has to block.
  std::vector<std::string> parts(kStatusLogQueueCapacity + 5, "x\n");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Cancelling counts as a normal end and not as an error.
    EXPECT_TRUE(pumpLogLines(ctx, chunks(parts), LogRenderer(), LogLinesMsg{}, feed));
    done = true;
  });
  // Gives the reader time to fill the queue. On a slow machine the next check still passes, as
  // done stays false until the cancel.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done.load()); // blocked: nobody takes the batches
  ctx.cancel();
  reader.join();
  // The batch that was waiting at the cancel is not squeezed in, so exactly one queue's worth is
  // left.
  EXPECT_EQ(batchesOf(feed).size(), kStatusLogQueueCapacity);
}

TEST(StatusScreenLog, ReadErrorIsReportedAfterTheLinesBeforeIt) {
  LogFeed feed(1);
  int calls = 0;
  LogReader broken = [&](char *buf, std::size_t) -> Result<std::size_t> {
    // One byte without a line end comes first; that unfinished line must be queued before the
    // error is returned.
    if (calls++ == 0) {
      buf[0] = 'x';
      return std::size_t{1};
    }
    return fail("connection reset");
  };
  const Status pumped = pumpLogLines(Context(), broken, LogRenderer(), LogLinesMsg{}, feed);
  ASSERT_FALSE(pumped);
  EXPECT_EQ(pumped.error().message(), "connection reset");
  EXPECT_EQ(batchesOf(feed), (std::vector<std::vector<std::string>>{{"x"}}));
}

TEST(StatusScreen, PlainSnapshot) {
  Screen screen({pod("qwen-0", "Failed"), pod("qwen-1")});
  std::ostringstream out;
  ASSERT_TRUE(statusPlain(Context(), screen.model, out, false, std::nullopt));
  const std::string text = out.str();
  // The hint names qwen-1, the default choice, because qwen-0 has failed.
  EXPECT_TRUE(text.ends_with("\n\nlog: vantor pod logs qwen-1 -f\n")) << text;
  // Three calls in this order and no log stream; the command in the last line stands in for the
  // log.
  EXPECT_EQ(screen.api->takeCalls(), (std::vector<std::string>{"placement qwen", "pods qwen",
                                                               "metrics qwen-1 window 15m0s"}));

  Screen empty({});
  std::ostringstream none;
  ASSERT_TRUE(statusPlain(Context(), empty.model, none, false, std::nullopt));
  // With no pod there is no name to put into the hint, so it is left out.
  EXPECT_EQ(none.str().find("log: "), std::string::npos);

  Screen failing({pod("qwen-0")});
  failing.api->failMetrics = "metrics down";
  std::ostringstream unused;
  // The live screen shows a failed refresh and goes on, but a snapshot returns the error to its
  // caller.
  const Status result = statusPlain(Context(), failing.model, unused, false, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "metrics down");
}

} // namespace
} // namespace vantor::cli
