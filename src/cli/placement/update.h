// `placement update`: changes the mutable fields of a placement in place, and asks the registry
// whether the placement's tag names a newer image.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <ostream>
#include <string_view>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPlacementUpdateCommand(RootOptions &options);

// Writes a warning to `err` when `image` means the tag "latest" (no tag at all, or ":latest"); a
// digest reference never warns.
void warnLatestTag(std::string_view image, std::ostream &err);

} // namespace vantor::cli
