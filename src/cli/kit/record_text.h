// Short texts that commands of several groups print of a record: a dash for nothing, a
// placement's phase, an age, a download's progress.
#pragma once

#include "apitypes/placement.h"
#include "base/duration.h"
#include "base/timefmt.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::cli {

using TimePoint = std::chrono::system_clock::time_point;

// The text, or "-" when it is empty.
std::string orDash(std::string_view text);

// The placement's status.phase, or "-".
std::string phaseOf(const apitypes::Placement &placement);

// A compact age: "42s" under a minute, "17m" under an hour, "47h" under 48 hours, else "3d"
// (every step truncated); "-" without a time.
std::string ageSince(const std::optional<Timestamp> &t,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "3.1 GB / 14 GB (22 %), 80 MB/s, ETA 2m"; empty when absent. A zero `now` skips the
// stall check.
std::string downloadLine(const std::optional<apitypes::DownloadStatus> &download, TimePoint now);

// "42s", "5m", "3h": the largest whole unit, no days.
std::string shortDuration(Duration d);

} // namespace vantor::cli
