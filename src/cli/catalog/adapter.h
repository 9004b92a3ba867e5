// The `adapter` command group: LoRA adapters hosted on a placement - list, show, create, delete.
#pragma once

#include "apitypes/adapter.h"
#include "cli/kit/options.h"
#include "cli/kit/table.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newAdapterCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newAdapterListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAdapterShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAdapterCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAdapterDeleteCommand(RootOptions &options);

// One row of the adapter table: NAME, PLACEMENT, PHASE, REVISION, ALIAS.
TableRow adapterTableRow(const apitypes::Adapter &adapter);

} // namespace vantor::cli
