#include "base/interrupt_scope.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vantor::signals {

namespace {

constexpr char kInterrupted = 1;
constexpr char kScopeEnded = 2;

// Write end of the pipe of the live scope; -1 when there is none.
std::atomic<int> scopeFd{-1};

// Runs inside the signal handler: only async-signal-safe calls, errno preserved.
extern "C" void onInterrupt(int) {
  const int savedErrno = errno;
  const int fd = scopeFd.load(std::memory_order_relaxed);
  if (fd >= 0) [[maybe_unused]]
    const ssize_t written = ::write(fd, &kInterrupted, 1);
  errno = savedErrno;
}

} // namespace

InterruptScope::InterruptScope(const Context &parent) : context_(parent.withCancel()) {
  if (pipe2(pipe_, O_CLOEXEC) != 0) return; // without a pipe the interrupt keeps its old meaning
  fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
  scopeFd.store(pipe_[1], std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &saved_) == 0;
  watcher_ = std::thread([readFd = pipe_[0], context = context_] {
    char byte = 0;
    while (true) {
      const ssize_t got = ::read(readFd, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kScopeEnded) return;
      context.cancel();
    }
  });
}

InterruptScope::~InterruptScope() {
  if (installed_) sigaction(SIGINT, &saved_, nullptr);
  scopeFd.store(-1, std::memory_order_relaxed);
  if (watcher_.joinable()) {
    // Blocking write: the watcher drains the pipe, so the end marker always gets through.
    fcntl(pipe_[1], F_SETFL, 0);
    while (::write(pipe_[1], &kScopeEnded, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

} // namespace vantor::signals
