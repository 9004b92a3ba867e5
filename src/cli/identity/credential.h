// The `credential` command group: storage credentials the platform reads a tenant's own stores
// with (a Hugging Face token, an S3 key pair). The secret part is read from standard input and
// never shown again.
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newCredentialCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newCredentialCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newCredentialListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newCredentialDeleteCommand(RootOptions &options);

} // namespace vantor::cli
