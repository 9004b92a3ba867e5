#include "term/raw_mode.h"

#include "base/signals.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vantor::term {

namespace {

// The state the signal path restores: written before `signalFd` is published, read only after.
termios signalSaved{};
std::atomic<int> signalFd{-1};

int setAttributes(int fd, const termios &state) {
  int rc;
  do {
    rc = ::tcsetattr(fd, TCSANOW, &state);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

termios rawFrom(termios state) {
  state.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  state.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  state.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  state.c_cflag |= CS8;
  state.c_cc[VMIN] = 1;
  state.c_cc[VTIME] = 0;
  return state;
}

} // namespace

Result<RawMode> RawMode::enter(int fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return failf("reading terminal mode: {}", std::strerror(errno));
  if (setAttributes(fd, rawFrom(saved)) != 0)
    return failf("setting terminal to raw mode: {}", std::strerror(errno));
  // Only the outermost guard records the state for the signal path: an inner guard saved a
  // state that is already raw.
  bool ownsSlot = false;
  if (signalFd.load(std::memory_order_acquire) < 0) {
    signalSaved = saved;
    signalFd.store(fd, std::memory_order_release);
    ownsSlot = true;
    // A signal that ends the process while the terminal is raw must not leave it so.
    signals::setFatalSignalHook(restoreTerminalFromSignal);
  }
  return RawMode(fd, saved, ownsSlot);
}

RawMode::RawMode(int fd, const termios &saved, bool ownsSignalSlot)
    : fd_(fd), saved_(saved), ownsSignalSlot_(ownsSignalSlot) {}

RawMode::RawMode(RawMode &&other) noexcept
    : fd_(other.fd_), saved_(other.saved_), ownsSignalSlot_(other.ownsSignalSlot_),
      active_(other.active_) {
  other.active_ = false;
}

RawMode::~RawMode() {
  restore();
}

void RawMode::restore() {
  if (!active_) return;
  active_ = false;
  setAttributes(fd_, saved_);
  if (ownsSignalSlot_) signalFd.store(-1, std::memory_order_release);
}

void restoreTerminalFromSignal() {
  const int savedErrno = errno;
  const int fd = signalFd.load(std::memory_order_acquire);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &signalSaved);
  errno = savedErrno;
}

} // namespace vantor::term
