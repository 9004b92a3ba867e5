// Raw mode on a terminal, undone by a guard on every way out.
#pragma once

#include "base/error.h"

#include <termios.h>

namespace vantor::term {

// While alive, the terminal on `fd` delivers every key at once, echoes nothing and turns no key
// into a signal (Ctrl-C arrives as the byte 0x03). Output processing stays on, so "\n" still
// starts a new line. The saved state is put back by `restore()` or the destructor.
class RawMode {
public:
  static Result<RawMode> enter(int fd);

  RawMode(RawMode &&other) noexcept;
  RawMode &operator=(RawMode &&) = delete;
  RawMode(const RawMode &) = delete;
  RawMode &operator=(const RawMode &) = delete;
  ~RawMode();

  // Puts the saved state back; later calls do nothing.
  void restore();

private:
  RawMode(int fd, const termios &saved, bool ownsSignalSlot);
  int fd_;
  termios saved_;
  bool ownsSignalSlot_; // this guard saved the state the signal path puts back
  bool active_ = true;
};

// Puts back the state the outermost live RawMode saved. Uses only async-signal-safe calls, so a
// signal handler may call it before the process ends on a signal; does nothing when no RawMode
// is live.
void restoreTerminalFromSignal();

} // namespace vantor::term
