// The `control-token` command group: credentials that order (they authenticate this program and
// the REST API). A token the server hands out is shown exactly once, on standard output.
#pragma once

#include "apitypes/control_token.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newControlTokenCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newControlTokenCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newControlTokenListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newControlTokenRotateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newControlTokenDeleteCommand(RootOptions &options);

// The table's rows: like the key table with PERMISSIONS (joined by ",", or "all") in place of
// GATEWAY.
std::vector<std::string> controlTokenTableHeaders();
std::vector<std::string> controlTokenTableRow(const apitypes::ControlToken &token);

} // namespace vantor::cli
