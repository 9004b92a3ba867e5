// The local time zone (TZ) at an instant: its offset and abbreviation, with a cache for the
// many look-ups of a log stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantor {

struct ZoneAt {
  int offsetSeconds = 0; // east of UTC
  std::string abbreviation;
};

// Asks the C library; a zone that cannot be read counts as UTC.
ZoneAt localZoneAt(std::chrono::sys_seconds t);

// Remembers the zone of one hour of UTC time. Zone transitions happen at most once within an
// hour, so an hour whose first and last second agree has that zone throughout; an hour with a
// transition is asked about second by second. One cache per thread.
class LocalZoneCache {
public:
  const ZoneAt &at(std::chrono::sys_seconds t);

private:
  std::int64_t hourStart_ = 0;
  bool valid_ = false;
  ZoneAt zone_;
};

} // namespace vantor
