#include "base/time_layout.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantor {
namespace {

using namespace std::chrono;

sys_time<nanoseconds> utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long ns = 0) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(ns);
}

struct LayoutCase {
  const char *layout;
  sys_time<nanoseconds> instant;
  int offsetSeconds;
  const char *zone;
  const char *want;
};

class TimeLayoutFormat : public testing::TestWithParam<LayoutCase> {};

TEST_P(TimeLayoutFormat, WritesTheInstantAsTheLayoutShowsTheReference) {
  const LayoutCase &c = GetParam();
  EXPECT_EQ(TimeLayout(c.layout).format(civilTime(c.instant, c.offsetSeconds), c.zone), c.want)
      << "layout " << c.layout;
}

// 2006-01-02 15:04:05.999999999 -07:00 MST, the reference instant itself.
const auto kReference = utc(2006, 1, 2, 22, 4, 5, 999999999);
// Sunday 2026-03-01 10:15:02.120 at +01:00.
const auto kSpring = utc(2026, 3, 1, 9, 15, 2, 120000000);
// Saturday 2026-09-05 00:07:09.000500 in UTC.
const auto kMidnight = utc(2026, 9, 5, 0, 7, 9, 500000);

INSTANTIATE_TEST_SUITE_P(
    Elements, TimeLayoutFormat,
    testing::Values(
        // Every element written at the reference instant reads as itself.
        LayoutCase{"2006-01-02 15:04:05", kReference, -7 * 3600, "MST", "2006-01-02 15:04:05"},
        LayoutCase{"Mon Jan _2 03:04:05PM MST -0700", kReference, -7 * 3600, "MST",
                   "Mon Jan  2 03:04:05PM MST -0700"},
        LayoutCase{"Monday January 2 3:4:5 pm -07:00 -07 Z07:00 Z0700 06 1", kReference, -7 * 3600,
                   "MST", "Monday January 2 3:4:5 pm -07:00 -07 -07:00 -0700 06 1"},
        // The keywords' layouts.
        LayoutCase{"2006-01-02 15:04:05", kSpring, 3600, "CET", "2026-03-01 10:15:02"},
        LayoutCase{"2006-01-02T15:04:05.000-07:00", kSpring, 3600, "CET",
                   "2026-03-01T10:15:02.120+01:00"},
        LayoutCase{"2006-01-02T15:04:05.000-07:00", kSpring, 0, "UTC",
                   "2026-03-01T09:15:02.120+00:00"},
        LayoutCase{"15:04:05", kSpring, 3600, "CET", "10:15:02"},
        // Fractions: fixed digits keep zeros, nines drop them (and the dot with them).
        LayoutCase{"05.000000", kMidnight, 0, "UTC", "09.000500"},
        LayoutCase{"05.999999999", kMidnight, 0, "UTC", "09.0005"},
        LayoutCase{"05.999", kMidnight, 0, "UTC", "09"},
        LayoutCase{"05.0", kSpring, 0, "UTC", "02.1"},
        // A run of zeros that another digit follows is no fraction ("01" of it is the month).
        LayoutCase{"05.0001", kSpring, 0, "UTC", "02.0003"},
        // Z for UTC only in the Z forms; MST without a name prints the offset.
        LayoutCase{"Z07:00|Z0700|-07:00|MST", kMidnight, 0, "", "Z|Z|+00:00|+0000"},
        LayoutCase{"-07:00 -0700 -07", kSpring, -(9 * 3600 + 30 * 60), "", "-09:30 -0930 -09"},
        // Hours of 12 around midnight and noon; two-digit year; a padded day.
        LayoutCase{"3 03 PM pm", kMidnight, 0, "UTC", "12 12 AM am"},
        LayoutCase{"06/1/2 _2|Mon", kMidnight, 0, "UTC", "26/9/5  5|Sat"},
        // Words that only begin like an element, and "_2006", stay literal where they should.
        LayoutCase{"Janet Monster _2006", kSpring, 0, "UTC", "Janet Monster _2026"},
        LayoutCase{"hello", kSpring, 0, "UTC", "hello"}));

TEST(TimeLayout, KnowsWhetherItUsesTheFraction) {
  EXPECT_FALSE(TimeLayout("2006-01-02 15:04:05").usesFraction());
  EXPECT_TRUE(TimeLayout("15:04:05.999").usesFraction());
  EXPECT_FALSE(TimeLayout("15:04:05.0001").usesFraction());
}

TEST(TimeLayout, CivilTimeOfInstantsBeforeTheEpoch) {
  const CivilTime t = civilTime(utc(1969, 12, 31, 23, 59, 59, 250000000), 0);
  EXPECT_EQ(t.year, 1969);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.nanosecond, 250000000);
  EXPECT_EQ(t.weekday, 3); // Wednesday
}

} // namespace
} // namespace vantor
