// One line typed at a terminal without showing it, for secrets read from standard input when
// that is a person at a keyboard rather than a pipe.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <functional>
#include <optional>
#include <string>

namespace vantor::term {

// Reads keys from the terminal on `fd` in raw mode (nothing is echoed; the terminal's mode is put
// back on every way out of the function): Enter ends the line, Backspace removes the last
// character, Ctrl-U the whole line, Ctrl-D ends the input; other control keys and cursor keys are
// ignored. `prompt`, when given, runs once the terminal is raw, so nothing typed after it shows.
// Returns the line, or none when the input ends before any character. Errors: "interrupted" for
// Ctrl-C, the system's reason when reading fails, the context's error when it ends first.
Result<std::optional<std::string>> readHiddenLine(int fd, const Context &context,
                                                  const std::function<void()> &prompt = {});

} // namespace vantor::term
