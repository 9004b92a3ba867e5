// `pod port-forward`: local ports of 127.0.0.1 carried to ports of a pod, one tunnel per
// accepted connection, until the user interrupts.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <string_view>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodPortForwardCommand(RootOptions &options);

struct PortPair {
  int local = 0; // 0: a free port chosen by the system
  int remote = 0;
};

// "[LOCAL:]REMOTE": "8888" -> 8888:8888, "8080:80", ":80" -> 0:80.
Result<PortPair> parsePortPair(std::string_view spec);

} // namespace vantor::cli
