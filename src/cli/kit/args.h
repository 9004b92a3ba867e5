// Positional-argument validators shared by the commands.
#pragma once

#include "cmdline/command.h"

namespace vantor::cli {

// Exactly one argument, named by the second word of the use line; on failure the message shows
// the usage and points to the group's list command.
Status requireOneArg(const cmdline::Command &command, const std::vector<std::string> &args);
// Zero or one argument.
Status requireAtMostOneArg(const cmdline::Command &command, const std::vector<std::string> &args);

} // namespace vantor::cli
