#include "cli/kit/placement_wait.h"
#include "cli/kit/poll_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace vantor::cli {
namespace {

using namespace std::chrono_literals;

TEST(PollUntil, LooksAtOnceThenPausesBetweenLooks) {
  // A pause of an hour would fail the test: the first look must not wait for it.
  int looks = 0;
  ASSERT_TRUE(pollUntil(Context(), 1h, [&]() -> Result<bool> { return ++looks == 1; }));
  EXPECT_EQ(looks, 1);

  looks = 0;
  const auto started = Context::Clock::now();
  ASSERT_TRUE(pollUntil(Context(), 20ms, [&]() -> Result<bool> { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
  EXPECT_GE(Context::Clock::now() - started, 40ms); // two pauses, none before the first look
}

TEST(PollUntil, EndsWithTheLooksErrorOrTheContexts) {
  int looks = 0;
  const Status failed = pollUntil(Context(), 1h, [&]() -> Result<bool> {
    ++looks;
    return fail("refused");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "refused");
  EXPECT_EQ(looks, 1);

  const Context cancelled = Context().withCancel();
  cancelled.cancel();
  looks = 0;
  const Status stopped = pollUntil(cancelled, 1h, [&]() -> Result<bool> {
    ++looks;
    return false;
  });
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(errors::is(stopped.error(), Context::canceledError()));
  EXPECT_EQ(looks, 1); // it looked once before the pause found the context ended
}

TEST(PollUntil, PlacementsAreLookedAtEveryFiveSeconds) {
  ::unsetenv("VANTOR_TEST_POLL_INTERVAL");
  EXPECT_EQ(placementPollInterval(), Duration(5s));
}

} // namespace
} // namespace vantor::cli
