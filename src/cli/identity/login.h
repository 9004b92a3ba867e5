// The `login` command: stores a server and a token as a named context and makes it current.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newLoginCommand(RootOptions &options);

// Saves context `name` (the --server value and `token`) as the current one, then checks it with
// one API call: "Logged in: ..." on standard output, or a warning on standard error when the
// check fails (the context stays saved).
Status saveAndVerify(cmdline::CommandRun &run, const RootOptions &options, const std::string &name,
                     const std::string &token);

} // namespace vantor::cli
