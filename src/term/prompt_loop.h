// The loop every keyboard form (confirm, select, masked input) runs on: it owns the terminal
// while the form is open, draws the form's frames in place and feeds it keys.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "term/keys.h"

#include <functional>
#include <string>
#include <vector>

namespace vantor::term {

// The error a form returns when the user leaves it (escape, Ctrl-C, a cancelled context) without
// an answer: "user aborted". Compare with errors::is.
const Error &abortedError();

// Draws `view()` and hands each key to `press` until it returns true. Keys come from standard
// input (or /dev/tty when it is no terminal) in raw mode; frames go to standard error (or
// /dev/tty). The terminal's mode and cursor are restored on every way out. Returns the
// context's error when it ends first, or an error when there is no terminal or it closed.
Status runPromptLoop(const Context &context, const std::function<std::vector<std::string>()> &view,
                     const std::function<bool(const Key &)> &press);

} // namespace vantor::term
