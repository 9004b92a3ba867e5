/*
 * Looks up the local zone through localtime_r and keeps an answer for a whole UTC hour when both
 * ends of that hour agree.
 */
#include "base/local_zone.h"

#include <ctime>

namespace vantor {

ZoneAt localZoneAt(std::chrono::sys_seconds t) {
  const std::time_t whole = static_cast<std::time_t>(t.time_since_epoch().count());
  // Re-read TZ, so a changed environment is honoured (localtime_r reads it only once).
  tzset();
  std::tm local{};
  if (localtime_r(&whole, &local) == nullptr) return ZoneAt{0, "UTC"};
  return ZoneAt{static_cast<int>(local.tm_gmtoff), local.tm_zone ? local.tm_zone : ""};
}

// The result refers to the cache's own zone, which a later call may overwrite.
const ZoneAt &LocalZoneCache::at(std::chrono::sys_seconds t) {
  constexpr std::int64_t kHour = 3600;
  const std::int64_t seconds = t.time_since_epoch().count();
  // Rounds down before 1970 too, where plain division would round towards zero: -1 gives -3600,
  // and 7300 gives 7200.
  const std::int64_t hour = (seconds >= 0 ? seconds : seconds - (kHour - 1)) / kHour * kHour;
  if (valid_ && hour == hourStart_) return zone_;
  ZoneAt first = localZoneAt(std::chrono::sys_seconds(std::chrono::seconds(hour)));
  const ZoneAt last = localZoneAt(std::chrono::sys_seconds(std::chrono::seconds(hour + kHour - 1)));
  if (first.offsetSeconds == last.offsetSeconds && first.abbreviation == last.abbreviation) {
    valid_ = true;
    hourStart_ = hour;
    zone_ = std::move(first);
    return zone_;
  }
  valid_ = false;
  zone_ = localZoneAt(t);
  return zone_;
}

} // namespace vantor
