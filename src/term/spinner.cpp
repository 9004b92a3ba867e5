#include "term/spinner.h"

#include "base/write_all.h"
#include "term/palette.h"
#include "term/tty.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr std::string_view kClearLine = "\r\x1b[2K";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// A spinner that cannot be drawn is no reason to stop the work it shows.
void draw(std::string_view data) {
  (void)writeAll(STDERR_FILENO, data);
}

// The end of the work or of the context, whichever comes first, as one wait.
class Finish {
public:
  void signal() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }
  void wake() {
    // Taking the lock orders the wake-up after a waiter's check, so none is lost.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }
  // Waits up to `timeout`; true once the work has ended.
  bool waitFor(std::chrono::milliseconds timeout, const Context &context) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return done_ || context.done(); });
    return done_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

} // namespace

std::string spinnerLine(std::string_view title, std::size_t tick) {
  const std::string_view frame = kSpinnerFrames[tick % kSpinnerFrames.size()];
  return palette().accent.render(frame) + " " + std::string(title);
}

void spinWhile(std::string_view title, const Context &context, const std::function<void()> &work) {
  const bool animate = isTerminal(STDERR_FILENO);
  if (animate) palette(); // any background query happens before the animation starts
  Finish finish;
  std::jthread worker([&] {
    work();
    finish.signal();
  });
  const std::stop_callback onCancel(context.stopToken(), [&] { finish.wake(); });

  if (animate) draw(kHideCursor);
  for (std::size_t tick = 0; !context.done(); ++tick) {
    if (animate) draw(std::string(kClearLine) + spinnerLine(title, tick));
    if (finish.waitFor(kSpinnerTick, context)) break;
  }
  if (animate) {
    draw(kClearLine);
    draw(kShowCursor);
  }
  worker.join(); // the work ends with its context; its result is handed over only after that
}

} // namespace vantor::term
