/*
 * Turns SIGWINCH into callbacks by way of a self-pipe: the handler only writes a byte, and a
 * thread waiting in poll reads it and calls onChange_ outside signal context. The pipe ends and
 * the previous disposition are file-level state, which is why start() refuses a second watcher.
 * The destructor joins the thread before it closes the pipe.
 */
#include "term/window_change.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr char kChanged = 'w';
constexpr char kStop = 's';

// The self-pipe the handler writes to; -1 while no watcher lives.
std::atomic<int> notifyFd{-1};
int readFd = -1;
struct sigaction previous {};

void onSignal(int) {
  // write may change errno while the interrupted code is about to read it.
  const int savedErrno = errno;
  const int fd = notifyFd.load();
  if (fd >= 0) {
    const char byte = kChanged;
    (void)!::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

} // namespace

Result<std::unique_ptr<WindowChangeWatcher>>
WindowChangeWatcher::start(std::function<void()> onChange) {
  if (notifyFd.load() >= 0) return fail("a window-change watcher is already running");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return failf("watching window changes: {}", std::strerror(errno));
  }
  // Both ends are set before the handler and the thread that use them exist.
  readFd = fds[0];
  notifyFd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous);
  std::unique_ptr<WindowChangeWatcher> watcher(new WindowChangeWatcher());
  watcher->onChange_ = std::move(onChange);
  watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
  return watcher;
}

void WindowChangeWatcher::run() {
  pollfd p{readFd, POLLIN, 0};
  for (;;) {
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
    char bytes[64];
    const ssize_t n = ::read(readFd, bytes, sizeof bytes);
    // After an interrupted poll the pipe may be empty; the non-blocking read then fails and the
    // wait starts again.
    if (n <= 0) continue;
    bool changed = false;
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == kStop) return;
      changed = changed || bytes[i] == kChanged;
    }
    // Changes that queued up during a callback, up to 64 per read, lead to a single call.
    if (changed) onChange_();
  }
}

WindowChangeWatcher::~WindowChangeWatcher() {
  ::sigaction(SIGWINCH, &previous, nullptr);
  const int fd = notifyFd.exchange(-1);
  const char stop = kStop;
  (void)!::write(fd, &stop, 1);
  if (thread_.joinable()) thread_.join();
  ::close(fd);
  ::close(readFd);
  readFd = -1;
}

} // namespace vantor::term
