#include "cli/kit/log_flags.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace vantor::cli {
namespace {

using namespace std::chrono_literals;

TEST(LogFlags, ScreenDefaultIsTwoScreensAtLeastFortyOrAHundred) {
  EXPECT_EQ(screenDefaultTail(30), 60);
  EXPECT_EQ(screenDefaultTail(10), 40);
  EXPECT_EQ(screenDefaultTail(20), 40);
  EXPECT_EQ(screenDefaultTail(0), 100);
}

TEST(LogFlags, ResolvedOptions) {
  LogFlags flags;
  flags.tail = -1;
  flags.timeFormat = "off";
  flags.color = "never";
  flags.since = 15min;
  flags.limitBytes = 10;
  auto resolved = flags.resolve();
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(resolved->options.tail, 0); // -1: the whole window
  EXPECT_FALSE(resolved->options.timestamps);
  EXPECT_EQ(resolved->timeLayout, "");
  EXPECT_EQ(resolved->options.since, 15min);
  EXPECT_EQ(resolved->options.limitBytes, 10);

  flags.timeFormat = "time";
  flags.since = {};
  flags.limitBytes = 0;
  flags.sinceTime = "2026-09-10T17:00:00+02:00";
  resolved = flags.resolve();
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_TRUE(resolved->options.timestamps);
  ASSERT_TRUE(resolved->options.sinceTime);
  EXPECT_EQ(client::encodeQuery(resolved->options.query()),
            "sinceTime=2026-09-10T15%3A00%3A00Z&timestamps=true");
}

TEST(LogFlags, TimeOptionErrorsComeFirstInTheirOrder) {
  LogFlags flags;
  flags.since = 1h;
  flags.sinceTime = "2026-09-10T15:00:00Z";
  flags.timeFormat = "hello"; // a later check; the first error wins
  EXPECT_EQ(flags.resolve().error().message(), "--since and --since-time are mutually exclusive");

  flags.since = {};
  flags.timeFormat = "iso";
  flags.sinceTime = "yesterday";
  EXPECT_EQ(flags.resolve().error().message(),
            "--since-time must be RFC3339 (e.g. 2026-09-10T15:00:00Z): parsing time \"yesterday\" "
            "as \"2006-01-02T15:04:05Z07:00\": cannot parse \"yesterday\" as \"2006\"");

  flags.color = "blue";
  EXPECT_EQ(flags.resolve().error().message(),
            "unknown --color \"blue\" (want auto, always, or never)");
}

} // namespace
} // namespace vantor::cli
