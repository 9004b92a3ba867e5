#include "cli/identity/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vantor::cli {
namespace {

using apitypes::HistoryEvent;
using apitypes::Json;
using namespace std::chrono;

const SysNanos kNow = sys_days{2025y / March / 10} + 12h + 30min + 15s + 250ms;

TEST(SinceTime, ReadsRFC3339DaysAndDurations) {
  const auto exact = sinceTime("2025-03-01T10:00:00+01:00", kNow);
  ASSERT_TRUE(exact);
  EXPECT_EQ(formatRFC3339(*exact), "2025-03-01T10:00:00+01:00") << "used as it is";

  const std::pair<const char *, SysNanos> relative[] = {
      {"7d", kNow - 7 * 24h},  {"0d", kNow}, {"12h", kNow - 12h}, {"1h30m", kNow - 90min},
      {"500ms", kNow - 500ms},
  };
  for (const auto &[text, want] : relative) {
    const auto since = sinceTime(text, kNow);
    ASSERT_TRUE(since) << text << ": " << since.error().message();
    EXPECT_EQ(since->time, want) << text;
    EXPECT_EQ(since->offsetSeconds, 0) << text;
  }
}

TEST(SinceTime, RefusesWhatIsNeitherTimeNorDuration) {
  const std::pair<const char *, const char *> cases[] = {
      {"7days", "time: unknown unit \"days\" in duration \"7days\""},
      {"1w", "time: unknown unit \"w\" in duration \"1w\""},
      {"d", "\"d\" is not a whole number of days"},
      {"-7d", "\"-7d\" is not a whole number of days"},
      {"1.5d", "\"1.5d\" is not a whole number of days"},
      {"999999999999d", "\"999999999999d\" is too far back"},
      {"2025-03-01", "time: unknown unit \"-\" in duration \"2025-03-01\""},
  };
  for (const auto &[text, message] : cases) {
    const auto since = sinceTime(text, kNow);
    ASSERT_FALSE(since) << text;
    EXPECT_EQ(since.error().message(), message) << text;
  }
}

HistoryEvent event(std::string verb, std::string phase, Json diff) {
  HistoryEvent e;
  e.verb = std::move(verb);
  e.phase = std::move(phase);
  e.diff = std::move(diff);
  return e;
}

TEST(HistoryWhat, VerbPhaseAndOneLineDiff) {
  EXPECT_EQ(historyWhat(event("update", "Ready", nullptr)), "update -> Ready");
  EXPECT_EQ(historyWhat(event("create", "", Json::parse(R"({"b": 1, "a": {"x":   "p  q"}})"))),
            R"(create {"b":1,"a":{"x":"p q"}})")
      << "members keep their order, white space runs become one blank";

  Json long_diff = Json::object();
  long_diff["image"] = std::string(88, 'x'); // {"image":"xxx..."} is 100 bytes
  ASSERT_EQ(long_diff.dump().size(), 100u);
  EXPECT_EQ(historyWhat(event("update", "", long_diff)),
            "update " + long_diff.dump().substr(0, 57) + "...");

  Json sixty = Json::object();
  sixty["image"] = std::string(48, 'x');
  ASSERT_EQ(sixty.dump().size(), 60u);
  EXPECT_EQ(historyWhat(event("update", "", sixty)), "update " + sixty.dump()) << "60 stays";
}

TEST(HistoryWho, KindSubjectAndAddress) {
  HistoryEvent e;
  e.actorKind = "cluster";
  EXPECT_EQ(historyWho(e), "cluster");
  e.actorKind = "user";
  e.actorSubject = "dev@acme.example";
  e.actorIP = "203.0.113.7";
  EXPECT_EQ(historyWho(e), "user dev@acme.example from 203.0.113.7");
  e.actorSubject.clear();
  EXPECT_EQ(historyWho(e), "user from 203.0.113.7");
}

// Runs the test in a fixed time zone and restores the previous one.
class LocalZone : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char *tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
  }

private:
  std::optional<std::string> saved_;
};

TEST_F(LocalZone, WallClockTextUsesTheOffsetOfTheTimestamp) {
  const SysNanos t = sys_days{2025y / March / 1} + 8h + 15min + 59s + 900ms;
  EXPECT_EQ(wallClockText(inUTC(t)), "2025-03-01 08:15:59");
  EXPECT_EQ(wallClockText(inLocal(t)), "2025-03-01 09:15:59");
  EXPECT_EQ(wallClockText(inLocal(sys_days{2025y / December / 31} + 23h + 30min)),
            "2026-01-01 00:30:00");
}

} // namespace
} // namespace vantor::cli
