// The nanosecond system clock holds the years 1678 to 2262; times read from outside are put
// on it only after a check, since arithmetic past its ends is undefined.
#pragma once

#include <chrono>
#include <optional>

namespace vantor {

// `utc` plus `fraction` (under a second) on the nanosecond clock, or none when that falls
// outside the years it covers.
inline std::optional<std::chrono::sys_time<std::chrono::nanoseconds>>
onNanosecondClock(std::chrono::sys_seconds utc, std::chrono::nanoseconds fraction) {
  using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;
  constexpr std::chrono::sys_seconds kFirst =
      std::chrono::ceil<std::chrono::seconds>(SysNanos::min());
  constexpr std::chrono::sys_seconds kLast =
      std::chrono::floor<std::chrono::seconds>(SysNanos::max()) - std::chrono::seconds(1);
  if (utc < kFirst || utc > kLast) return std::nullopt;
  return SysNanos(utc) + fraction;
}

} // namespace vantor
