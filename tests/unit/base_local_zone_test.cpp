/*
 * Checks the cached local offset and abbreviation on both sides of clock changes, asking out of
 * time order so that a stale entry would show. The zone comes from TZ, which belongs to the whole
 * process, so the fixture saves and restores it.
 */
#include "base/local_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vantor {
namespace {

using namespace std::chrono;

sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

class LocalZoneCacheTest : public testing::Test {
protected:
  void SetUp() override {
    const char *tz = std::getenv("TZ");
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it last read; without this call it could go on using the test's
    // zone.
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalZoneCacheTest, FollowsDaylightSavingAcrossTheTransitionHour) {
  setenv("TZ", "Europe/Berlin", 1);
  LocalZoneCache cache;
  // 2026-03-29 01:00 UTC: clocks go from 02:00 CET to 03:00 CEST.
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 0, 30, 0)).offsetSeconds, 3600);
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 0, 59, 59)).abbreviation, "CET");
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 1, 0, 0)).offsetSeconds, 7200);
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 1, 0, 0)).abbreviation, "CEST");
  // Goes back to the day before, after the summer offset was in use.
  EXPECT_EQ(cache.at(utc(2026, 3, 28, 12, 0, 0)).offsetSeconds, 3600);
}

TEST_F(LocalZoneCacheTest, ZoneWithATransitionInsideAnHour) {
  // A made-up zone whose switch lies at half past: every second is still right.
  setenv("TZ", "AAA+1BBB,M3.5.0/2:30,M10.5.0/3", 1);
  // Created after TZ is set, so it starts with the zone under test.
  LocalZoneCache cache;
  // 2026-03-29 02:30 local (AAA, -01:00) is 03:30 UTC.
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 3, 29, 59)).abbreviation, "AAA");
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 3, 30, 0)).abbreviation, "BBB");
  // Same UTC hour as the BBB answer just before, so one entry for the whole hour would be wrong
  // here.
  EXPECT_EQ(cache.at(utc(2026, 3, 29, 3, 10, 0)).abbreviation, "AAA");
}

} // namespace
} // namespace vantor
