/*
 * Covers the way between RFC 3339 text and a timestamp, which pairs a UTC instant with an offset
 * in seconds. Parsing is checked on accepted text, on exact error messages and at the limits of
 * the nanosecond clock; formatting is checked with and without fractions and then parsed back. The
 * last test changes the TZ variable of the whole process, so its fixture saves and restores it.
 */
#include "base/timefmt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vantor {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Adds the time of day to midnight UTC as a plain duration, so a seconds part such as 59500ms is
// fine and stands for 59.5 seconds.
sys_time<nanoseconds> utc(year_month_day date, nanoseconds sinceMidnight) {
  return sys_days(date) + sinceMidnight;
}

TEST(ParseRFC3339, ReadsInstantAndOffset) {
  struct Case {
    std::string text;
    sys_time<nanoseconds> instant;
    int offsetSeconds;
  };
  const auto jan2 = 2026y / January / 2;
  // The offset is subtracted to get the instant: 15:04:05+02:00 is 13:04:05 UTC, and 00:30+01:00
  // falls on the previous day. Lower-case t and z are accepted, and a tenth fraction digit is cut
  // off, not rounded: .1234567899 gives 123456789 ns.
  const Case cases[] = {
      {"2026-01-02T15:04:05Z", utc(jan2, 15h + 4min + 5s), 0},
      {"2026-01-02T15:04:05+02:00", utc(jan2, 13h + 4min + 5s), 7200},
      {"2026-01-02T15:04:05-07:30", utc(jan2, 22h + 34min + 5s), -27000},
      {"2026-01-02T00:30:00+01:00", utc(2026y / January / 1, 23h + 30min), 3600},
      {"2026-01-02T15:04:05.120Z", utc(jan2, 15h + 4min + 5s + 120ms), 0},
      {"2026-01-02t15:04:05.123456789z", utc(jan2, 15h + 4min + 5s + 123456789ns), 0},
      {"2026-01-02T15:04:05.1234567899Z", utc(jan2, 15h + 4min + 5s + 123456789ns), 0},
      {"2024-02-29T23:59:59Z", utc(2024y / February / 29, 23h + 59min + 59s), 0},
      {"1969-12-31T23:59:59.5Z", utc(1969y / December / 31, 23h + 59min + 59500ms), 0},
  };
  for (const Case &c : cases) {
    const Result<Timestamp> parsed = parseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(parsed->time, c.instant) << c.text;
    EXPECT_EQ(parsed->offsetSeconds, c.offsetSeconds) << c.text;
  }
}

TEST(ParseRFC3339, RejectsWithFieldAndReason) {
  // The middle part shared by the syntax errors. Range errors and trailing text do not carry it.
  const std::string layout = R"( as "2006-01-02T15:04:05Z07:00": cannot parse )";
  struct Case {
    std::string text;
    std::string message;
  };
  // In a syntax error the first quoted text is the whole input, the second is what was left
  // unread, and the last is the layout element expected there. For 2026-1-02 the year and the dash
  // are already consumed, so the rest starts at "1-02" and fails as "01".
  const Case cases[] = {
      {"yesterday", R"(parsing time "yesterday")" + layout + R"("yesterday" as "2006")"},
      {"", R"(parsing time "")" + layout + R"("" as "2006")"},
      {"2026-1-02T15:04:05Z",
       R"(parsing time "2026-1-02T15:04:05Z")" + layout + R"("1-02T15:04:05Z" as "01")"},
      {"2026-01-02 15:04:05Z",
       R"(parsing time "2026-01-02 15:04:05Z")" + layout + R"(" 15:04:05Z" as "T")"},
      {"2026-01-02T15:04:05",
       R"(parsing time "2026-01-02T15:04:05")" + layout + R"("" as "Z07:00")"},
      {"2026-01-02T15:04:05.Z",
       R"(parsing time "2026-01-02T15:04:05.Z")" + layout + R"(".Z" as "Z07:00")"},
      {"2026-01-02T15:04:05+0200",
       R"(parsing time "2026-01-02T15:04:05+0200")" + layout + R"("+0200" as "Z07:00")"},
      {"2026-13-02T15:04:05Z", R"(parsing time "2026-13-02T15:04:05Z": month out of range)"},
      {"2023-02-29T15:04:05Z", R"(parsing time "2023-02-29T15:04:05Z": day out of range)"},
      {"2026-01-02T24:00:00Z", R"(parsing time "2026-01-02T24:00:00Z": hour out of range)"},
      {"2026-01-02T15:60:00Z", R"(parsing time "2026-01-02T15:60:00Z": minute out of range)"},
      {"2026-01-02T15:04:60Z", R"(parsing time "2026-01-02T15:04:60Z": second out of range)"},
      {"2026-01-02T15:04:05+24:00",
       R"(parsing time "2026-01-02T15:04:05+24:00": time zone offset out of range)"},
      {"2026-01-02T15:04:05Z junk",
       R"(parsing time "2026-01-02T15:04:05Z junk": extra text: " junk")"},
      // Outside the years of the nanosecond clock, in UTC or on the wall clock.
      {"9999-12-31T23:59:59Z", R"(parsing time "9999-12-31T23:59:59Z": year out of range)"},
      {"1600-01-01T00:00:00Z", R"(parsing time "1600-01-01T00:00:00Z": year out of range)"},
      {"2262-04-11T23:50:00-01:00",
       R"(parsing time "2262-04-11T23:50:00-01:00": year out of range)"},
  };
  for (const Case &c : cases) {
    const Result<Timestamp> parsed = parseRFC3339(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

TEST(ParseRFC3339, ReadsTheLastYearsOfTheClock) {
  // A signed 64-bit count of nanoseconds ends at 23:47:16.854775807 on this day, so this is the
  // end of the last second that fits completely.
  const Result<Timestamp> last = parseRFC3339("2262-04-11T23:47:15.999999999Z");
  ASSERT_TRUE(last.has_value()) << last.error().message();
  EXPECT_EQ(formatRFC3339Nano(*last), "2262-04-11T23:47:15.999999999Z");
  // In UTC this is 00:12:44, the first whole second the clock can hold; the written wall time is
  // an hour later.
  const Result<Timestamp> first = parseRFC3339("1677-09-21T01:12:44+01:00");
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(formatRFC3339(*first), "1677-09-21T01:12:44+01:00");
  // The wall clock at a far offset lies beyond what the nanosecond clock holds.
  EXPECT_EQ(formatRFC3339Nano(Timestamp{last->time, 14 * 3600}),
            "2262-04-12T13:47:15.999999999+14:00");
  // The same holds at the lower end: 00:12:44 UTC less twelve hours lands on the day before the
  // clock starts, so the shift cannot be done in 64-bit nanoseconds.
  EXPECT_EQ(formatRFC3339(Timestamp{first->time, -12 * 3600}), "1677-09-20T12:12:44-12:00");
}

TEST(FormatRFC3339, WholeSecondsAndTrimmedFractions) {
  struct Case {
    Timestamp t;
    std::string whole;
    std::string nano;
  };
  const auto instant = utc(2026y / March / 1, 9h + 15min + 2s);
  // The whole-second form drops the fraction without rounding, and the other form trims trailing
  // zeros, so 120ms prints as .12. Both show the wall clock: 09:15:02 UTC at -27000 seconds is
  // 01:45:02-07:30.
  const Case cases[] = {
      {{instant, 0}, "2026-03-01T09:15:02Z", "2026-03-01T09:15:02Z"},
      {{instant + 120ms, 0}, "2026-03-01T09:15:02Z", "2026-03-01T09:15:02.12Z"},
      {{instant + 123456789ns, 3600},
       "2026-03-01T10:15:02+01:00",
       "2026-03-01T10:15:02.123456789+01:00"},
      {{instant + 1ns, -27000}, "2026-03-01T01:45:02-07:30", "2026-03-01T01:45:02.000000001-07:30"},
      // Before 1970 the fraction still counts forwards from the whole second.
      {{utc(1969y / December / 31, 23h + 59min + 59500ms), 0},
       "1969-12-31T23:59:59Z",
       "1969-12-31T23:59:59.5Z"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(formatRFC3339(c.t), c.whole);
    EXPECT_EQ(formatRFC3339Nano(c.t), c.nano);
    // The nanosecond form loses nothing, so parsing it must give back the same instant and the
    // same offset.
    const Result<Timestamp> back = parseRFC3339(c.nano);
    ASSERT_TRUE(back.has_value()) << c.nano;
    EXPECT_EQ(*back, c.t);
  }
}

// Sets TZ for one test and restores it afterwards.
class LocalZone : public testing::Test {
protected:
  void SetUp() override {
    // The value is copied into a string because a later setenv may invalidate the pointer from
    // getenv.
    if (const char *tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Makes the C library read the restored variable again; otherwise later tests could still run
    // in the zone set here.
    tzset();
  }
  // Empty when TZ was not set at all, which differs from TZ set to an empty string and is restored
  // by unsetting it.
  std::optional<std::string> saved_;
};

TEST_F(LocalZone, LocalTimeCarriesTheZoneOffset) {
  setenv("TZ", "XYZ-05:30", 1); // POSIX notation: five and a half hours east of UTC
  const auto instant = utc(2026y / March / 1, 20h);
  // No tzset comes between setenv and this call, so the conversion itself has to pick up the new
  // zone.
  const Timestamp local = inLocal(instant);
  EXPECT_EQ(local.offsetSeconds, 19800);
  // 20:00 UTC plus 5:30 passes midnight, so the date moves on as well.
  EXPECT_EQ(formatRFC3339(local), "2026-03-02T01:30:00+05:30");
  EXPECT_EQ(nowLocal().offsetSeconds, 19800);

  // A second zone in the same process shows that the first one is not remembered, and that a local
  // offset of zero prints as Z.
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(formatRFC3339(inLocal(instant)), "2026-03-01T20:00:00Z");
  EXPECT_EQ(formatRFC3339(inUTC(instant)), "2026-03-01T20:00:00Z");
}

} // namespace
} // namespace vantor
