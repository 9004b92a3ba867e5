// Shell completion of the names of the platform's objects: where a command's first argument or
// a flag names a placement, pod, secret and so on, the candidates are fetched live from the
// server (contexts come from the configuration file). A fetch is bounded to 2 s and fails
// silently, so a slow or unreachable server only means no candidates.
#pragma once

#include "cli/kit/options.h"

#include <string>
#include <vector>

namespace vantor::cli {

// Sets the completers on the commands and flags of the tree below `root`.
void addLiveCompletion(cmdline::Command &root, RootOptions &options);

// The commands (by path below the root) whose first argument names an object.
std::vector<std::string> liveCompletedCommands();

} // namespace vantor::cli
