/*
 * Raises real SIGINT signals to show that a scope turns an interrupt into the cancellation of its
 * own context, and gives the signal back to the earlier handler when it ends. The test's handler
 * counts its calls, which shows who received the signal.
 */
#include "base/interrupt_scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace vantor::signals {
namespace {

std::atomic<int> outerHandlerCalls = 0;
extern "C" void outerHandler(int) {
  outerHandlerCalls.fetch_add(1);
}

// Polls for up to 200 times 5ms, about a second, so the cancellation need not have happened by the
// time raise returns.
bool waitUntilDone(const Context &context) {
  for (int i = 0; i < 200 && !context.done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return context.done();
}

TEST(InterruptScope, AnInterruptCancelsOnlyTheScopeAndTheOldHandlerComesBack) {
  struct sigaction outer {
  }, previous{};
  outer.sa_handler = outerHandler;
  sigemptyset(&outer.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &outer, &previous), 0);
  const Context parent = Context().withCancel();
  {
    InterruptScope scope(parent);
    std::raise(SIGINT);
    EXPECT_TRUE(waitUntilDone(scope.context()));
    EXPECT_FALSE(parent.done());
    EXPECT_EQ(outerHandlerCalls.load(), 0);
  }
  std::raise(SIGINT);
  EXPECT_EQ(outerHandlerCalls.load(), 1);
  {
    // A second scope works as the first did, and follows its parent's cancellation.
    InterruptScope scope(parent);
    parent.cancel();
    EXPECT_TRUE(scope.context().done());
  }
  // Puts back the handler found at the start, for the tests that follow in this process.
  sigaction(SIGINT, &previous, nullptr);
}

} // namespace
} // namespace vantor::signals
