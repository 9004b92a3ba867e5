/*
 * Checks the spinner's text for successive ticks, and the call that runs work under it, which must
 * pass on the work's result or its cancellation.
 */
#include "term/spinner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::term {
namespace {

TEST(Spinner, LineCyclesThroughTheBrailleFrames) {
  // The ninth entry repeats the first, so tick 8 proves that the frames wrap after eight.
  const char *frames[] = {"⣾", "⣽", "⣻", "⢿", "⡿", "⣟", "⣯", "⣷", "⣾"};
  for (std::size_t tick = 0; tick < std::size(frames); ++tick) {
    const std::string line = spinnerLine("Warte", tick);
    EXPECT_NE(line.find(frames[tick]), std::string::npos) << tick;
    EXPECT_TRUE(line.ends_with(" Warte")) << line;
  }
}

TEST(Spinner, HandsBackTheResultOfTheWork) {
  const Result<int> result = runWithSpinner<int>("t", Context(), [] { return Result<int>(42); });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
}

TEST(Spinner, StopsWhenTheContextIsCancelledAndWaitsForTheWork) {
  const Context context = Context().withCancel();
  std::atomic<bool> workEnded = false;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    context.cancel();
  });
  const Result<int> result = runWithSpinner<int>("t", context, [&]() -> Result<int> {
    context.sleepFor(std::chrono::hours(1)); // ends with the context
    workEnded = true;
    return fail(*context.error());
  });
  // Joined before the assertions: ASSERT_FALSE may return early, and destroying a joinable thread
  // would terminate the process.
  canceller.join();
  EXPECT_TRUE(workEnded); // nothing the work uses outlives the call
  ASSERT_FALSE(result);
  EXPECT_TRUE(errors::is(result.error(), Context::canceledError()));
}

} // namespace
} // namespace vantor::term
