// One line typed at a terminal without echo, for secrets asked outside the form widgets.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <functional>
#include <optional>
#include <string>

namespace vantor::term {

// Reads one line from the terminal on `fd` with echo turned off (the line end still shows).
// The terminal keeps its line editing and signals; its mode is restored on every way out.
// `prompt`, when given, runs once echo is off, so nothing typed after the prompt shows.
// Returns the line without its end, none at end of input before any character, or the
// context's error when it ends first.
Result<std::optional<std::string>> readHiddenLine(int fd, const Context &context,
                                                  const std::function<void()> &prompt = {});

} // namespace vantor::term
