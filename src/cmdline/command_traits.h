// Kinds of commands the framework treats alike in help, lookup and completion.
#pragma once

#include "cmdline/command.h"

namespace vantor::cmdline {

// The children listed in help and proposed by completion: the available ones and `help`.
inline bool isListedCommand(const Command &command) {
  return command.isAvailable() || command.name() == "help";
}

// A command that only groups others: a positional word given to it must name a child.
inline bool isGroup(const Command &command) {
  return !command.runnable() && !command.commands().empty() && !command.validateArgs;
}

} // namespace vantor::cmdline
