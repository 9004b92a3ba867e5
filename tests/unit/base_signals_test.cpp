#include "base/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace vantor {
namespace {

using namespace std::chrono_literals;

bool hasDefaultAction(int sig) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

// The handlers can be installed once per process: the other tests run in child processes.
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
}

void sayHookRan() {
  constexpr char kText[] = "hook ran\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
}

// A second interrupt, or a hang-up at any time, ends the process by that signal after the hook.
TEST(SignalsDeathTest, ASignalThatEndsTheProcessRunsTheHookFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto secondInterrupt = [] {
    const Context ctx = signals::cancelOnInterrupt(Context());
    signals::setFatalSignalHook(sayHookRan);
    std::raise(SIGINT);
    (void)ctx.sleepFor(10s);
    // The cancellation is visible once the watcher has armed the fatal handler.
    std::raise(SIGINT);
    std::this_thread::sleep_for(10s);
  };
  EXPECT_EXIT(secondInterrupt(), testing::KilledBySignal(SIGINT), "hook ran");
  const auto hangUp = [] {
    (void)signals::cancelOnInterrupt(Context());
    signals::setFatalSignalHook(sayHookRan);
    std::raise(SIGHUP);
    std::this_thread::sleep_for(10s);
  };
  EXPECT_EXIT(hangUp(), testing::KilledBySignal(SIGHUP), "hook ran");
}

} // namespace
} // namespace vantor
