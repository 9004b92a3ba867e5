// Terminal tests and the size of a terminal window.
#pragma once

#include <optional>

namespace vantor::term {

// True when `fd` refers to a terminal.
bool isTerminal(int fd);

struct Size {
  int columns = 0;
  int rows = 0;
};

// The window size of the terminal on `fd`; none when `fd` is no terminal or reports no size.
std::optional<Size> terminalSize(int fd);

} // namespace vantor::term
