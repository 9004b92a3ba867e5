// `vantor doctor`: checks the set-up this client runs in, one line per check.
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newDoctorCommand(RootOptions &options);

} // namespace vantor::cli
