// The root command (built from the table of every command group) and the process entry.
#pragma once

#include "base/error.h"
#include "cli/kit/options.h"
#include "cmdline/command.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> NewRootCommand(RootOptions &options);

// The detail lines written after "Error: ..." for an API error.
void describeAPIError(std::ostream &out, const Error &error, bool verbose);

// The help column of a subcommand: its use line up to the first flag-like word.
std::string listUse(const cmdline::Command &command);
std::size_t usePad(const cmdline::Command &command);

// Runs the program on the process arguments and returns the exit code.
int Execute(const char *version, int argc, char **argv);

} // namespace vantor::cli
