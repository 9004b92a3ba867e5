// Running another program in the foreground: it shares the terminal (standard input, output
// and error) and is killed when the caller's context is cancelled.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <string>
#include <utility>
#include <vector>

namespace vantor::process {

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// Runs `program` (a path) with `args` and the process's environment, where each variable of
// `additions` replaces one of the same name or is appended. Returns once it ended. Errors:
// "exec %s: <reason>" when it cannot be started, "exit status %d", "signal: <name>", or the
// context's error when the context ended it.
Status runChildProcess(const Context &ctx, const std::string &program,
                       const std::vector<std::string> &args, const EnvironmentAdditions &additions);

} // namespace vantor::process
