// Durations in the hours-minutes-seconds notation: 1h0m0s, 15m0s, 1.5s, 153ms, 1m2.5s.
#pragma once

#include "base/error.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vantor {

using Duration = std::chrono::nanoseconds;

// Parses "15m", "2h", "1h30m", "1.5s", "500ms", "10us", "10µs", "3ns", "-1m", "0".
// A sequence of decimal numbers each with a unit (ns, us, µs, μs, ms, s, m, h); an optional
// sign first; "0" alone is allowed without a unit. Errors: `time: invalid duration "x"`,
// `time: missing unit in duration "x"`, `time: unknown unit "u" in duration "x"` (quoted with
// text::quote).
Result<Duration> parseDuration(std::string_view text);

// Formats like 1h0m0s, 15m0s, 1.5s, 153ms, 1.204s, 1m2.5s, 10µs, 3ns, 0s; negative with "-".
std::string formatDuration(Duration d);

} // namespace vantor
