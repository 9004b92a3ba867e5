// `placement create`: one order built from an empty record, a measured example or a order file,
// with the given flags laid over it, then dry-run on the server or created.
#pragma once

#include "apitypes/placement.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementCreateCommand(RootOptions &options);

// How to call a placement whose gateway URL is known ("call it at URL with model "alias" ..."),
// or the empty string.
std::string callHint(const apitypes::Placement &placement);

} // namespace vantor::cli
