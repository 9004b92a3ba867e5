// The `access` command group: the source allowlist of the workspace's browser surfaces, changed
// as a read-modify-write of the whole list guarded by the server's revision.
#pragma once

#include "apitypes/workspace.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newAccessCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newAccessShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAccessAddCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAccessRemoveCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAccessSetCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAccessClearCommand(RootOptions &options);

// The allowlist for people: the allowed ranges, the paths open to everyone and, when the server
// named it, the caller's address and whether it is inside.
std::string accessText(const apitypes::WorkspaceAccess &access);

// The new lists of the changing commands, from the current list and the normalised arguments.
Result<std::vector<std::string>> addedRanges(const std::vector<std::string> &current,
                                             const std::vector<std::string> &ranges);
Result<std::vector<std::string>> removedRanges(const std::vector<std::string> &current,
                                               const std::vector<std::string> &ranges);

} // namespace vantor::cli
