// The `agent` command group: hosted agent (Hermes) instances - list, show, create, delete.
#pragma once

#include "apitypes/agent.h"
#include "cli/kit/options.h"
#include "cli/kit/table.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newAgentCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newAgentListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAgentShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAgentCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAgentDeleteCommand(RootOptions &options);

// One row of the agent table: NAME, MODEL, PHASE, ENDPOINT, MESSAGE.
TableRow agentTableRow(const apitypes::Agent &agent);

} // namespace vantor::cli
