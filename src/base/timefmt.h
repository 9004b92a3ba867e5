// RFC 3339 times: parsing and printing with and without fractional seconds.
#pragma once

#include "base/error.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vantor {

// A point in time with the UTC offset it was written with (seconds east of UTC).
struct Timestamp {
  std::chrono::sys_time<std::chrono::nanoseconds> time{};
  int offsetSeconds = 0;
  bool operator==(const Timestamp &) const = default;
};

// Parses "2026-01-02T15:04:05Z", "2026-01-02T15:04:05.123456789+02:00" (lower-case t and z
// accepted; a fraction of one or more digits, those beyond the ninth ignored). Errors read
// `parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "rest" as "field"`, or
// `parsing time "x": month out of range` (day, hour, ...) and `...: extra text: "rest"`.
Result<Timestamp> parseRFC3339(std::string_view text);

// "2006-01-02T15:04:05Z07:00" form: whole seconds, "Z" for offset 0.
std::string formatRFC3339(const Timestamp &t);
// With the fraction of the second, trailing zeros removed (no dot when it is 0).
std::string formatRFC3339Nano(const Timestamp &t);

// The time written in UTC (offset 0).
Timestamp inUTC(std::chrono::sys_time<std::chrono::nanoseconds> t);
// The time written with the local zone's offset at that time.
Timestamp inLocal(std::chrono::sys_time<std::chrono::nanoseconds> t);
// Now, with the local zone's offset.
Timestamp nowLocal();

} // namespace vantor
