#include "apitypes/json_codec.h"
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

// An update event with the diff as the server wrote it (`diff` JSON text; none when empty).
HistoryEvent sent(const std::string &diff, const std::string &phase = "") {
  HistoryEvent event;
  event.verb = "update";
  event.phase = phase;
  if (!diff.empty()) {
    event.diff = Json::parse(diff);
    event.diffText = diff;
  }
  return event;
}

TEST(HistoryWhat, TheDiffAsSentOnOneLine) {
  const std::string x48(48, 'x');
  const struct {
    std::string diff;
    std::string phase;
    std::string what;
  } cases[] = {
      {"", "Ready", "update -> Ready"},
      {"{\"flavor\":   \"r9700-1\",\n \"replicas\": 2}", "",
       R"(update {"flavor": "r9700-1", "replicas": 2})"},
      // Members in the server's order, runs of white space inside strings too, escapes as sent
      // (an escaped control character stays six printable characters).
      {"\t{ \"b\": 1,\r\n\"a\": {\"x\":   \"p  q\"}, \"c\": \"\\u001b[31m\\u00e9\"}  ", "Running",
       R"(update -> Running { "b": 1, "a": {"x": "p q"}, "c": "\u001b[31m\u00e9"})"},
      {"[1,2]", "", "update [1,2]"},
      // The cut is measured after the white space is made one blank: 60 bytes stay whole...
      {R"({"image":     ")" + x48.substr(1) + R"("})", "",
       R"(update {"image": ")" + x48.substr(1) + R"("})"},
      // ... 61 are cut to 57 and "...".
      {R"({"image": ")" + x48 + R"("})", "", R"(update {"image": ")" + x48.substr(0, 46) + "..."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(historyWhat(sent(c.diff, c.phase)), c.what) << c.diff;
  }
}

TEST(HistoryWhat, ADiffWithoutTextIsWrittenCompactly) {
  HistoryEvent event;
  event.verb = "create";
  event.diff = Json::parse(R"({"b": 1, "a": {"x":   "p  q"}})");
  EXPECT_EQ(historyWhat(event), R"(create {"b":1,"a":{"x":"p q"}})");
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
