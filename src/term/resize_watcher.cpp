/*
 * Turns SIGWINCH into calls of a function on an ordinary thread, by way of a pipe. The handler
 * writes a byte to the descriptor in resizeWakeFd; the thread blocked in read() wakes and runs the
 * callback, which is thus free of the limits on signal-handler code. The destructor stops the
 * thread through the same pipe and joins it before the descriptors are closed.
 */
#include "term/resize_watcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vantor::term {

namespace {

// Write end of the live watcher's pipe; -1 when none is alive.
std::atomic<int> resizeWakeFd{-1};

// Runs inside the signal handler: only async-signal-safe calls, errno preserved.
extern "C" void onWindowChange(int) {
  const int savedErrno = errno;
  const int fd = resizeWakeFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char byte = 'w';
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

} // namespace

struct ResizeWatcher::State {
  int fds[2] = {-1, -1};
  struct sigaction previous {};
  std::atomic<bool> stopping{false};
  std::thread thread;

  ~State() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

Result<std::unique_ptr<ResizeWatcher>> ResizeWatcher::start(std::function<void()> onResize) {
  auto state = std::make_unique<State>();
  if (::pipe2(state->fds, O_CLOEXEC) != 0)
    return failf("watching the window size: {}", std::strerror(errno));
  ::fcntl(state->fds[1], F_SETFL, O_NONBLOCK);
  int expected = -1;
  // Claims the only slot before the handler is installed. On failure, state closes the new pipe
  // and the running watcher is untouched.
  if (!resizeWakeFd.compare_exchange_strong(expected, state->fds[1]))
    return fail("watching the window size: another watcher is running");

  struct sigaction action {};
  action.sa_handler = onWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &state->previous);

  // The State lives on the heap, so this pointer stays good when the unique_ptr moves into the
  // watcher.
  State *raw = state.get();
  state->thread = std::thread([raw, onResize = std::move(onResize)] {
    char bytes[64];
    while (true) {
      // One read takes up to 64 waiting bytes, so five quick signals may give a single call.
      const ssize_t got = ::read(raw->fds[0], bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || raw->stopping.load()) return;
      onResize();
    }
  });
  return std::unique_ptr<ResizeWatcher>(new ResizeWatcher(std::move(state)));
}

ResizeWatcher::ResizeWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

ResizeWatcher::~ResizeWatcher() {
  ::sigaction(SIGWINCH, &state_->previous, nullptr);
  resizeWakeFd.store(-1);
  // Set before the byte is written, so the woken thread sees it and returns without another
  // callback.
  state_->stopping.store(true);
  const char byte = 's';
  [[maybe_unused]] const ssize_t written = ::write(state_->fds[1], &byte, 1);
  state_->thread.join();
}

} // namespace vantor::term
