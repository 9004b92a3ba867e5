// The `data` command group: training data in the tenant's S3 datastore.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <string_view>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newDataCommand(RootOptions &options);

// `value` in double quotes with backslash escapes (the "%q" form), with "$" and "`" escaped as
// well, so that a POSIX shell evaluating the line takes the value literally.
std::string shellQuote(std::string_view value);

} // namespace vantor::cli
