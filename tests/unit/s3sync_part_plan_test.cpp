#include "s3sync/part_plan.h"

#include <gtest/gtest.h>

namespace vantor::s3sync {
namespace {

constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(PartPlan, PartsAreAtLeast64MiBAndGrowByWholeMiBToStayWithin10000) {
  struct Case {
    std::uint64_t size;
    std::uint64_t partSize;
    std::uint64_t count;
    std::uint64_t lastLength;
  };
  const Case cases[] = {
      {1, 64 * kMiB, 1, 1},
      {64 * kMiB, 64 * kMiB, 1, 64 * kMiB},
      {64 * kMiB + 1, 64 * kMiB, 2, 1},
      {200 * kMiB, 64 * kMiB, 4, 8 * kMiB},
      {5 * kGiB + 1, 64 * kMiB, 81, 1},
      // 10,000 parts of 64 MiB is the most the smallest part size reaches ...
      {10'000 * 64 * kMiB, 64 * kMiB, 10'000, 64 * kMiB},
      // ... one byte more needs a larger part, rounded up to a whole MiB.
      {10'000 * 64 * kMiB + 1, 65 * kMiB, 9'847, 10'000 * 64 * kMiB + 1 - 9'846 * 65 * kMiB},
      {5 * 1024 * kGiB, 525 * kMiB, 9'987, 5 * 1024 * kGiB - 9'986 * 525 * kMiB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    const PartPlan plan = planParts(c.size);
    EXPECT_EQ(plan.partSize, c.partSize);
    EXPECT_EQ(plan.count, c.count);
    EXPECT_LE(plan.count, kMaxParts);
    EXPECT_EQ(plan.offset(1), 0u);
    EXPECT_EQ(plan.length(1), std::min(c.size, c.partSize));
    EXPECT_EQ(plan.offset(plan.count) + plan.length(plan.count), c.size);
    EXPECT_EQ(plan.length(plan.count), c.lastLength);
    EXPECT_EQ(plan.length(plan.count + 1), 0u);
  }
}

} // namespace
} // namespace vantor::s3sync
