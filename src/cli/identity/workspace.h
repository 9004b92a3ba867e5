// The `workspace` command group: the tenant's own gateway and the admin key of that gateway.
#pragma once

#include "apitypes/workspace.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newWorkspaceCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newWorkspaceShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newWorkspaceAdminKeyCommand(RootOptions &options);

// Tenant, team alias, gateway, management URL and admin identity, one per line.
std::string workspaceText(const apitypes::WorkspaceInfo &info);

} // namespace vantor::cli
