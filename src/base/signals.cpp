#include "base/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vantor::signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
// Signals that end the process at once (after the hook), never cancelling the command.
constexpr int kFatalSignals[] = {SIGHUP, SIGQUIT};

std::atomic<void (*)()> fatalHook{nullptr};

// Write end of the pipe the handler wakes the watcher through; -1 before installation.
std::atomic<int> wakeFd{-1};
// The signal the watcher heard first; 0 before.
std::atomic<int> heard{0};

// Runs inside the signal handler: only async-signal-safe calls, errno preserved. The byte sent
// is the signal's number.
extern "C" void onSignal(int sig) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(sig);
  const int fd = wakeFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

// Runs the hook, then lets the signal take its default action once the handler returns.
extern "C" void onFatalSignal(int sig) {
  if (void (*hook)() = fatalHook.load(std::memory_order_acquire)) hook();
  std::signal(sig, SIG_DFL);
  std::raise(sig); // blocked while the handler runs, delivered when it returns
}

template <std::size_t N> void setDisposition(const int (&signals)[N], void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : signals)
    sigaction(sig, &action, nullptr);
}

// Blocks until the handler has written a byte (or the pipe failed); the signal it names.
int awaitSignal(int readFd) {
  char byte = 0;
  while (::read(readFd, &byte, 1) < 0 && errno == EINTR) {
  }
  return static_cast<unsigned char>(byte);
}

} // namespace

Context cancelOnInterrupt(const Context &parent) {
  Context interruptible = parent.withCancel();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    // Without a pipe there is no safe way to hear the signal; the default action still ends
    // the process, so the command is interrupted all the same.
    return interruptible;
  }
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  wakeFd.store(fds[1], std::memory_order_relaxed);
  setDisposition(kSignals, onSignal);
  setDisposition(kFatalSignals, onFatalSignal);

  // Not joined: it lives as long as the process, blocked in a read of its own pipe. Woken by a
  // late signal during exit, it touches only the context it co-owns (whose cancellation reaches
  // no one by then), the lock-free atomic `heard` (trivially destructible) and the signal
  // dispositions, nothing that exit handlers destroy.
  std::thread([readFd = fds[0], interruptible] {
    heard.store(awaitSignal(readFd), std::memory_order_release);
    // A second signal now ends the process.
    setDisposition(kSignals, onFatalSignal);
    interruptible.cancel();
  }).detach();
  return interruptible;
}

int cancellingSignal() {
  return heard.load(std::memory_order_acquire);
}

void setFatalSignalHook(void (*hook)()) {
  fatalHook.store(hook, std::memory_order_release);
}

} // namespace vantor::signals
