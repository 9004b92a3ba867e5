#include "base/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace vantor {
namespace {

using namespace std::chrono_literals;

bool hasDefaultAction(int sig) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

// One test only: the handlers can be installed once per process.
TEST(Signals, FirstInterruptCancelsAndRestoresTheDefaultAction) {
  const Context parent = Context().withValue("key", "value");
  const Context ctx = signals::cancelOnInterrupt(parent);
  EXPECT_FALSE(ctx.done());
  EXPECT_EQ(ctx.value("key"), "value");
  EXPECT_FALSE(hasDefaultAction(SIGINT));
  EXPECT_FALSE(hasDefaultAction(SIGTERM));

  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_FALSE(ctx.sleepFor(10s)) << "the interrupt did not cancel the context";
  EXPECT_TRUE(errors::is(*ctx.error(), Context::canceledError()));
  EXPECT_FALSE(parent.done());
  // The default action is back before the cancellation is visible.
  EXPECT_TRUE(hasDefaultAction(SIGINT));
  EXPECT_TRUE(hasDefaultAction(SIGTERM));
}

} // namespace
} // namespace vantor
