// Shell completion of the names of the platform's objects: where a command's first argument or
// a flag names a placement, pod, secret and so on, the candidates are fetched live from the
// server (contexts come from the configuration file). A fetch is bounded to 2 s and fails
// silently, so a slow or unreachable server only means no candidates.
#pragma once

#include "cli/kit/options.h"

namespace vantor::cli {

// The kinds of server objects whose names complete a word.
enum class LiveNames {
  none,
  placements,
  pods,
  trainingJobs,
  adapters,
  agents,
  rooms,
  flavors,
  examples,
  secrets,
  credentials,
  modelStores,
  domains,
  // Not the server's: the contexts of the configuration file.
  contexts,
};

// Completes the first argument of `command` with the names of `kind` (nothing for none).
void completeFirstArgument(cmdline::Command &command, LiveNames kind, RootOptions &options);

// Sets the completers on the flags of the tree below `root` that name an object, and on
// --context.
void addFlagCompletion(cmdline::Command &root, RootOptions &options);

} // namespace vantor::cli
