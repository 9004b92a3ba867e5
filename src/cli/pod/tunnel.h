// `pod tunnel`: standard input and output joined to one TCP connection to a port of a pod
// (for ssh's ProxyCommand). Nothing but payload goes to standard output.
#pragma once

#include "cli/kit/options.h"

#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodTunnelCommand(RootOptions &options);

} // namespace vantor::cli
