// The `gpu-class` command group: the ledger view of GPU unit classes and their bookable windows.
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newGPUClassCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newGPUClassListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newGPUClassSlotsCommand(RootOptions &options);

} // namespace vantor::cli
