// `train submit [NAME] [-- CONTAINER ARGS...]`: a training job from a order file and flags,
// followed until it ends unless detached.
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newTrainSubmitCommand(RootOptions &options);

} // namespace vantor::cli
