// The `secret` command group: workspace secrets, named sets of environment variables for the
// tenant's containers. Values go in once and are never shown again.
#pragma once

#include "apitypes/workspace_secret.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newSecretCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newSecretCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newSecretListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newSecretGetCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newSecretDeleteCommand(RootOptions &options);

// Name, kind, keys and users, one per line.
std::string secretText(const apitypes::WorkspaceSecret &secret);

} // namespace vantor::cli
