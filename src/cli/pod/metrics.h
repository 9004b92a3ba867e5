// `pod metrics POD`: what one pod uses next to what its order booked. A value that was not
// measured is "-".
#pragma once

#include "apitypes/pod.h"
#include "cli/kit/metrics_text.h"
#include "cli/kit/options.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodMetricsCommand(RootOptions &options);

// The human form of a metrics record; `styled` adds the terminal's colours.
std::string
renderPodMetrics(const apitypes::PodMetrics &metrics, bool styled,
                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace vantor::cli
