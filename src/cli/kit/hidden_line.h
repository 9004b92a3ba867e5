// One line typed at the terminal without showing it, for secrets read from standard input when
// that is a person at a keyboard rather than a pipe.
#pragma once

#include "base/error.h"

#include <functional>
#include <string>
#include <string_view>

namespace vantor::cli {

// Reads keys from the terminal on `fd` in raw mode (nothing is echoed; the terminal's mode is put
// back on every way out of the function): Enter ends the line, Backspace removes the last
// character, Ctrl-U the whole line, Ctrl-D ends the input, Ctrl-C fails with
// "reading <what>: interrupted"; other control keys and cursor keys are ignored.
// `prompt`, when given, runs once the terminal is raw, so nothing typed after it is echoed.
Result<std::string> readHiddenLine(int fd, std::string_view what,
                                   const std::function<void()> &prompt = {});

} // namespace vantor::cli
