// `placement logs NAME`: the engine log of a placement (its newest pod, a chosen replica, or
// the kept snapshot once no pod is left).
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementLogsCommand(RootOptions &options);

} // namespace vantor::cli
