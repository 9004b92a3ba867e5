// The `placement` command group, its list and lifecycle commands, and the pods column of its list.
#pragma once

#include "apitypes/placement.h"
#include "base/timefmt.h"
#include "cli/kit/options.h"
#include "cli/kit/record_text.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newPlacementListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPlacementDeleteCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPlacementRollbackCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPlacementRestartCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPlacementSuspendCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPlacementResumeCommand(RootOptions &options);

// The PODS cell: "-", "a", "a,b", or "a,b +3" for five pods.
std::string podColumn(const std::vector<std::string> &names);

// Pod names by the placement that runs them, in the server's order; none when `wanted` is false
// or the pods could not be listed (the caller then shows no pods column).
using PodsByOrder = std::map<std::string, std::vector<std::string>>;
std::optional<PodsByOrder> podsByOrder(const cmdline::CommandRun &run, const client::Client &client,
                                       bool wanted);

} // namespace vantor::cli
