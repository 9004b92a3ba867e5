// Starting a downloaded build once before it replaces the running one: it must start on this
// machine and report its version within a few seconds.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <chrono>
#include <string>

namespace vantor::selfupdate {

inline constexpr std::chrono::milliseconds kTrialTimeLimit{5000};

// Runs `path version` directly (no shell) in a process group of its own, with standard input
// from /dev/null, standard error discarded and an environment that holds only PATH and LC_ALL
// (no token, no configuration directory, so no server is asked), and returns the version from
// its first output line "client: VERSION". At most 4 KiB of output is kept. The group is
// killed once the run is over, at `timeLimit`, or when `ctx` ends. Errors: "cannot start it:
// %s", "no version within %s - stopped", "exit status %d", "killed by signal %s", "it printed
// no version", or the context's error.
Result<std::string> reportedVersion(const Context &ctx, const std::string &path,
                                    std::chrono::milliseconds timeLimit = kTrialTimeLimit);

} // namespace vantor::selfupdate
