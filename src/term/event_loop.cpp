/*
 * Runs a model against a terminal. A key thread, a resize watcher and one thread per command push
 * messages into a single queue, and only the thread in run() takes them out, so the model needs no
 * locking of its own against the loop. Each message goes through the model's update, whose
 * commands start further threads, and a frame is drawn once the queue is empty. Shutdown cancels
 * the shared context first, because the threads can be joined only after their waits have ended.
 */
#include "term/event_loop.h"

#include "base/write_all.h"
#include "term/channel.h"
#include "term/keys.h"
#include "term/raw_mode.h"
#include "term/resize_watcher.h"
#include "term/screen_writer.h"
#include "term/tty.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vantor::term {

Cmd Cmd::task(Task task) {
  Cmd cmd;
  cmd.task_ = std::move(task);
  return cmd;
}

Cmd Cmd::after(std::chrono::milliseconds delay, std::function<Msg(Clock::time_point)> fire) {
  Cmd cmd;
  cmd.delay_ = delay;
  // The clock is read when the task runs, after the worker has slept, so the callback gets the
  // real firing time and not the planned one.
  cmd.task_ = [fire = std::move(fire)](const Context &) { return fire(Clock::now()); };
  return cmd;
}

Cmd Cmd::quit() {
  Cmd cmd;
  cmd.quit_ = true;
  return cmd;
}

Msg Cmd::run(const Context &ctx) const {
  if (!task_) return {};
  return task_(ctx);
}

namespace {

// The key reader stopped for a reason other than the end of the loop.
struct InputFailedMsg {
  Error error;
};

Status writeToTerminal(int fd, std::string_view bytes) {
  // A failed write is reworded here and ends the loop through the Status that draw() and begin()
  // return.
  if (auto written = writeAll(fd, bytes); !written)
    return failf("writing to the terminal: {}", written.error().message());
  return {};
}

// Commands in flight, each on a thread of its own; finished ones are joined as new ones start,
// the rest when the loop ends (after their context was cancelled).
class Workers {
public:
  Workers(Context ctx, Channel<Msg> &inbox) : ctx_(std::move(ctx)), inbox_(inbox) {}
  ~Workers() { joinAll(); }

  void start(Cmd cmd) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread owns copies of the command and context but only refers to the queue, which must
    // therefore outlive it. A command without a delay skips the sleep; a timer whose sleep is cut
    // short never runs its task. A result that arrives after the context ended is dropped.
    std::thread thread([cmd = std::move(cmd), ctx = ctx_, &inbox = inbox_, done] {
      if (cmd.delay().count() <= 0 || ctx.sleepFor(cmd.delay())) {
        Msg msg = cmd.run(ctx);
        if (msg.has_value() && !ctx.done()) inbox.push(std::move(msg));
      }
      // Set as the very last step, so reap() can join a flagged thread with almost no wait and
      // start() does not stall the loop.
      done->store(true);
    });
    running_.push_back(Worker{std::move(thread), std::move(done)});
  }

  void joinAll() {
    for (Worker &worker : running_)
      if (worker.thread.joinable()) worker.thread.join();
    running_.clear();
  }

private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reap() {
    for (auto it = running_.begin(); it != running_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
  }

  Context ctx_;
  Channel<Msg> &inbox_;
  std::list<Worker> running_;
};

std::optional<WindowSizeMsg> currentSize(const Terminal &terminal) {
  // The input descriptor is the fallback for when the output has no size, for example because it
  // is redirected.
  auto size = terminalSize(terminal.output);
  if (!size) size = terminalSize(terminal.input);
  if (!size) return std::nullopt;
  return WindowSizeMsg{size->columns, size->rows};
}

// Everything the terminal needs undone, undone in reverse order on every way out: the screen
// first, then the mode.
class TerminalSession {
public:
  explicit TerminalSession(Terminal terminal) : terminal_(terminal) {}
  ~TerminalSession() { finish({}); }

  Status begin() {
    // Raw mode is taken before the screen is entered. If either step fails, the destructor still
    // runs finish() and undoes what was done.
    if (isTerminal(terminal_.input)) {
      auto mode = RawMode::enter(terminal_.input);
      if (!mode) return fail(mode.error());
      rawMode_.emplace(std::move(*mode));
    }
    return writeToTerminal(terminal_.output, screen_.enter());
  }

  ScreenWriter &screen() { return screen_; }
  int output() const { return terminal_.output; }

  // Leaves the alternate screen, prints `lastFrame` there and restores the mode; only once.
  Status finish(std::string_view lastFrame) {
    Status written = writeToTerminal(terminal_.output, screen_.leave(lastFrame));
    // The status of the write is kept until the mode is restored, so a failed write does not leave
    // the terminal raw.
    if (rawMode_) rawMode_->restore();
    return written;
  }

private:
  Terminal terminal_;
  std::optional<RawMode> rawMode_;
  ScreenWriter screen_;
};

class Loop {
public:
  Loop(const Context &ctx, Model &model, Terminal terminal)
      : ctx_(ctx.withCancel()), model_(model), terminal_(terminal), session_(terminal),
        workers_(ctx_, inbox_) {}

  // Joining is done here, while all members are still alive: the threads use inbox_, terminal_ and
  // ctx_. The session member is destroyed afterwards, so the terminal is also restored when run()
  // returned early.
  ~Loop() {
    // Wakes the key reader, every waiting command and every timer.
    ctx_.cancel();
    inbox_.close();
    if (input_.joinable()) input_.join();
    resize_.reset();
    workers_.joinAll();
  }

  Status run() {
    if (auto begun = session_.begin(); !begun) return begun;
    startInput();
    dispatch(model_.init());
    Status result;
    // The model learns the size before its first frame.
    if (auto size = currentSize(terminal_)) result = handle(*size);
    if (result) result = draw();
    while (result && !quitting_) {
      std::optional<Msg> msg = inbox_.receive(ctx_);
      if (!msg) break; // the context ended
      result = handle(*msg);
      // Everything already queued is handled before drawing, so a burst of ten messages costs one
      // frame instead of ten.
      while (result && !quitting_) {
        std::optional<Msg> more = inbox_.tryReceive();
        if (!more) break;
        result = handle(*more);
      }
      if (result) result = draw();
    }
    ctx_.cancel();
    const View last = model_.view();
    // An alternate-screen view leaves nothing behind, so an empty frame is passed; otherwise the
    // last text is printed. An earlier loop error takes precedence over a failure while finishing.
    Status finished = session_.finish(last.altScreen ? std::string_view() : last.text);
    if (!result) return result;
    return finished;
  }

private:
  void startInput() {
    Context ctx = ctx_;
    input_ = std::thread([this, ctx] {
      KeyReader reader(terminal_.input, ctx);
      while (true) {
        Result<Key> key = reader.next();
        if (!key) {
          if (!ctx.done()) inbox_.push(InputFailedMsg{key.error()});
          return;
        }
        inbox_.push(KeyMsg{keyName(*key)});
      }
    });
    if (isTerminal(terminal_.output) || isTerminal(terminal_.input)) {
      auto watcher = ResizeWatcher::start([this] {
        if (auto size = currentSize(terminal_)) inbox_.push(*size);
      });
      if (watcher) resize_ = std::move(*watcher); // without it the screen keeps its first size
    }
  }

  // A reader failure stops here and becomes the loop's error without reaching the model. A new
  // size first makes the screen writer forget its old frame and learn the row count, then goes on
  // to the model like other messages.
  Status handle(const Msg &msg) {
    if (const auto *failed = std::any_cast<InputFailedMsg>(&msg)) return fail(failed->error);
    if (const auto *size = std::any_cast<WindowSizeMsg>(&msg)) {
      session_.screen().invalidate();
      session_.screen().setRows(size->height);
    }
    dispatch(model_.update(msg));
    return {};
  }

  // Commands are taken in order and a quit drops those behind it: from {task, quit, task} only the
  // first task starts.
  void dispatch(Cmds cmds) {
    for (Cmd &cmd : cmds) {
      if (cmd.isQuit()) {
        quitting_ = true;
      } else if (!quitting_) {
        workers_.start(std::move(cmd));
      }
    }
  }

  Status draw() {
    if (quitting_) return {};
    return writeToTerminal(session_.output(), session_.screen().draw(model_.view().text));
  }

  Context ctx_;
  Model &model_;
  Terminal terminal_;
  Channel<Msg> inbox_;
  TerminalSession session_;
  Workers workers_;
  std::thread input_;
  std::unique_ptr<ResizeWatcher> resize_;
  bool quitting_ = false;
};

} // namespace

Status runProgram(const Context &ctx, Model &model, Terminal terminal) {
  Loop loop(ctx, model, terminal);
  return loop.run();
}

} // namespace vantor::term
