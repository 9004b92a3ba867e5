// The `version` command and the version comparison shared with the update notice.
#pragma once

#include "cli/kit/options.h"

#include <string_view>

namespace vantor::cli {

// Equal after trimming and removing one leading "v" from each (v0.57.0 == 0.57.0).
bool sameVersion(std::string_view a, std::string_view b);

std::unique_ptr<cmdline::Command> newVersionCommand(RootOptions &options);

} // namespace vantor::cli
