/*
 * Checks three helpers that turn placement data into short text: an age, a list of pod names and a
 * phase. Each is called directly and gives a dash when it has nothing to show.
 */
#include "cli/placement/placement.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using namespace std::chrono;

TEST(AgeSince, TruncatesIntoTheLargestUnitBelowItsLimit) {
  // The creation time is fixed at 20000 whole days after the epoch and the current time is passed
  // in, so no result depends on the clock.
  const sys_time<nanoseconds> created{hours(24 * 20000)};
  struct Case {
    nanoseconds elapsed;
    const char *age;
  } cases[] = {
      {seconds(0), "0s"},        {milliseconds(59999), "59s"},
      {seconds(60), "1m"},       {minutes(59) + seconds(59), "59m"},
      {hours(1), "1h"},          {hours(47) + minutes(59), "47h"},
      {hours(48), "2d"},         {hours(71), "2d"},
      {hours(24 * 400), "400d"},
  };
  for (const auto &c : cases) {
    const Timestamp t{created, 3600};
    // The age is cut, not rounded: 59999 ms stays "59s", and 71 hours are two full days, hence
    // "2d".
    EXPECT_EQ(ageSince(t, time_point_cast<system_clock::duration>(created + c.elapsed)), c.age)
        << c.elapsed.count();
  }
  EXPECT_EQ(ageSince(std::nullopt), "-");
}

TEST(PodColumn, ShowsTwoNamesAndCountsTheRest) {
  EXPECT_EQ(podColumn({}), "-");
  EXPECT_EQ(podColumn({"a"}), "a");
  EXPECT_EQ(podColumn({"a", "b"}), "a,b");
  EXPECT_EQ(podColumn({"a", "b", "c"}), "a,b +1");
  EXPECT_EQ(podColumn({"a", "b", "c", "d", "e"}), "a,b +3");
}

TEST(PhaseOf, DashWithoutAPhase) {
  apitypes::Placement placement;
  EXPECT_EQ(phaseOf(placement), "-");
  // A status that exists but has no phase must give the same dash as no status.
  placement.status.emplace();
  EXPECT_EQ(phaseOf(placement), "-");
  placement.status->phase = "Ready";
  EXPECT_EQ(phaseOf(placement), "Ready");
}

} // namespace
} // namespace vantor::cli
