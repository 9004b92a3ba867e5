/*
 * Checks how results are worded and where their limits lie, with plain values and no server. The
 * two verdict functions turn a pair of versions or a clock offset into a CheckResult, renderCheck
 * turns such a result into text, and parseHttpDate reads the date format of HTTP headers. The
 * tests share no state, so each can run alone.
 */
#include "cli/tools/doctor_check.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using Level = CheckResult::Level;
using std::chrono::milliseconds;

TEST(DoctorCheck, LinesPadTheLevelAndShowTheFixOnlyForWarnAndFail) {
  EXPECT_EQ(renderCheck({Level::Ok, "less", "/usr/bin/less", "unused"}),
            "ok    less: /usr/bin/less\n");
  // The level word fills six columns, so "warn" gets two spaces and "ok" four. The fix line is
  // indented by the same six, which puts it under the check's name.
  EXPECT_EQ(renderCheck({Level::Warn, "rclone", "not found", "install rclone"}),
            "warn  rclone: not found\n      fix: install rclone\n");
  // With an empty fix even a failure gets no second line.
  EXPECT_EQ(renderCheck({Level::Fail, "token", "refused", ""}), "fail  token: refused\n");
  EXPECT_EQ(renderCheck({Level::Skip, "clock", "no server to ask", "unused"}),
            "skip  clock: no server to ask\n");
  // The callback gets the bare word, and the padding is worked out from that word too: "[fail]"
  // already has six characters and still gets two spaces. Decoration therefore does not shift the
  // columns.
  auto brackets = [](Level, std::string_view word) { return "[" + std::string(word) + "]"; };
  EXPECT_EQ(renderCheck({Level::Fail, "config", "mode 0644", "chmod 600 f"}, brackets),
            "[fail]  config: mode 0644\n      fix: chmod 600 f\n");
}

TEST(DoctorCheck, VersionsAreComparedAsMajorMinorPatch) {
  struct Case {
    const char *client;
    const char *server;
    Level level;
    const char *detail;
  };
  // Parts compare as numbers, so 9 comes before 10, which a text comparison would turn round. A
  // leading "v" does not count. A suffix such as "-rc1" or a word such as "dev" gives no order, so
  // the detail just says that the two differ.
  const Case cases[] = {
      {"v0.57.0", "0.57.0", Level::Ok, "client and server are both 0.57.0"},
      {"v0.57.0", "v0.58.0", Level::Warn, "server v0.58.0 is newer than this client v0.57.0"},
      {"v0.57.9", "v0.57.10", Level::Warn, "server v0.57.10 is newer than this client v0.57.9"},
      {"v1.0.0", "v0.99.0", Level::Warn,
       "this client v1.0.0 is newer than the server v0.99.0: commands the server does not know "
       "yet fail"},
      {"v0.57.0-rc1", "v0.57.0", Level::Warn, "client v0.57.0-rc1 and server v0.57.0 differ"},
      {"dev", "v0.57.0", Level::Warn, "client dev and server v0.57.0 differ"},
  };
  for (const Case &c : cases) {
    const CheckResult check = versionVerdict(c.client, c.server);
    EXPECT_EQ(check.level, c.level) << c.client << " " << c.server;
    EXPECT_EQ(check.detail, c.detail);
  }
}

TEST(DoctorCheck, ClockSkewIsOkWithin30sAWarningUpTo5MinAndAFailureBeyond) {
  struct Case {
    milliseconds skew;
    Level level;
    const char *detail;
  };
  // The limits are inclusive and apply to the exact milliseconds, while the text shows rounded
  // seconds: 30'001 ms already warns but reads "30 s", and -299'600 ms reads "300 s". A positive
  // skew means that the server is ahead.
  const Case cases[] = {
      {milliseconds(0), Level::Ok, "within 30 s of the server's"},
      {milliseconds(-30'000), Level::Ok, "within 30 s of the server's"},
      {milliseconds(30'001), Level::Warn, "the server's clock is 30 s ahead of this machine's"},
      {milliseconds(-299'600), Level::Warn, "the server's clock is 300 s behind this machine's"},
      {milliseconds(300'000), Level::Warn, "the server's clock is 300 s ahead of this machine's"},
      {milliseconds(300'001), Level::Fail, "the server's clock is 300 s ahead of this machine's"},
      {milliseconds(-3'600'000), Level::Fail, "the server's clock is 3600 s behind this machine's"},
  };
  for (const Case &c : cases) {
    const CheckResult check = clockVerdict(c.skew);
    EXPECT_EQ(check.level, c.level) << c.skew.count();
    EXPECT_EQ(check.detail, c.detail);
    EXPECT_EQ(check.fix.empty(), c.level == Level::Ok);
  }
}

TEST(DoctorCheck, HttpDates) {
  using namespace std::chrono;
  auto parsed = parseHttpDate("Tue, 15 Dec 2026 08:45:28 GMT");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(*parsed, sys_days(year(2026) / December / 15) + hours(8) + minutes(45) + seconds(28));

  // In turn: empty text, a zone other than GMT, a day the month does not have, an unknown month, a
  // one-digit hour, hour 24, and the older form with dashes and a two-digit year.
  for (const char *bad : {"", "Tue, 15 Dec 2026 08:45:28 UTC", "Tue, 31 Feb 2026 08:45:28 GMT",
                          "Tue, 15 Foo 2026 08:45:28 GMT", "Tue, 15 Dec 2026 8:45:28 GMT",
                          "Tue, 15 Dec 2026 24:00:00 GMT", "Tuesday, 15-Dec-26 08:45:28 GMT"}) {
    auto failed = parseHttpDate(bad);
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().message(), fmt::format("\"{}\" is no HTTP date", bad));
  }
}

} // namespace
} // namespace vantor::cli
