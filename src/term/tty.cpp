/*
 * Asks the kernel about a descriptor through isatty and the TIOCGWINSZ ioctl.
 */
#include "term/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vantor::term {

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

std::optional<Size> terminalSize(int fd) {
  struct winsize window {};
  if (::ioctl(fd, TIOCGWINSZ, &window) != 0) return std::nullopt;
  // The ioctl can succeed with zeros, which counts as no size.
  if (window.ws_col == 0 || window.ws_row == 0) return std::nullopt;
  return Size{window.ws_col, window.ws_row};
}

} // namespace vantor::term
