// The `pod` command group: the pods that the tenant's own orders run, their list and logs
// (metrics: pod/metrics.h).
#pragma once

#include "apitypes/pod.h"
#include "cli/kit/options.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPodListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPodLogsCommand(RootOptions &options);

// The pod list's table: NAME, ORDER, ROLE, PHASE, READY, RESTARTS, GPU MEM, AGE.
std::vector<std::string> podTableHeaders();
std::vector<std::string> podTableRow(const apitypes::Pod &pod,
                                     std::chrono::system_clock::time_point now);

} // namespace vantor::cli
