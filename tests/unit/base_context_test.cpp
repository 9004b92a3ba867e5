/*
 * Exercises the tree of contexts: derived contexts inherit values, deadline and cancellation from
 * their parent, and nothing flows back up. The with... calls return new contexts and leave the
 * receiver as it was, so the tests build small chains and then end one link. The reason for an end
 * is an error compared by identity, and a blocked sleep must wake as soon as its context ends.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vantor {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundIsNeverDone) {
  const Context background;
  // Cancelling a root context has no effect, and its stop token reports that no stop can ever
  // come.
  background.cancel();
  EXPECT_FALSE(background.done());
  EXPECT_FALSE(background.error().has_value());
  EXPECT_FALSE(background.deadline().has_value());
  EXPECT_FALSE(background.stopToken().stop_possible());
}

TEST(Context, CancelReachesDescendantsOnly) {
  const Context parent = Context().withCancel();
  const Context child = parent.withValue("k", "v").withCancel();
  // The time-out and value layers between child and grandchild must pass the cancellation on; the
  // one-hour deadline is too far off to end it first.
  const Context grandchild = child.withTimeout(1h).withValue("x", "y");
  const Context sibling = parent.withCancel();

  child.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(grandchild.done());
  EXPECT_TRUE(grandchild.stopToken().stop_requested());
  EXPECT_FALSE(parent.done());
  EXPECT_FALSE(sibling.done());

  parent.cancel();
  EXPECT_TRUE(sibling.done());
  // A child made after the cancellation starts out cancelled.
  EXPECT_TRUE(parent.withCancel().done());
}

TEST(Context, ValuesNearestFirst) {
  const Context outer = Context().withValue("key", "outer").withValue("other", "o");
  const Context inner = outer.withCancel().withValue("key", "inner");
  EXPECT_EQ(inner.value("key"), "inner");
  EXPECT_EQ(inner.value("other"), "o");
  EXPECT_EQ(outer.value("key"), "outer");
  EXPECT_FALSE(inner.value("missing").has_value());
}

TEST(Context, DeadlineIsTheEarlierOfParentAndChild) {
  const Context parent = Context().withTimeout(1h);
  // A child can shorten the deadline but not extend it: with 1h on the parent, asking for 10h
  // leaves the parent's deadline in place.
  EXPECT_EQ(parent.withTimeout(10h).deadline(), parent.deadline());
  EXPECT_EQ(parent.withValue("k", "v").deadline(), parent.deadline());
  const Context sooner = parent.withTimeout(1min);
  EXPECT_LT(*sooner.deadline(), *parent.deadline());
  // A very long time-out saturates instead of wrapping into the past.
  EXPECT_FALSE(Context().withTimeout(Context::Clock::duration::max()).done());
}

TEST(Context, EndsWithItsReasonComparedByIdentity) {
  // A negative time-out gives a context that has already expired, so the reason can be read
  // without waiting.
  const Context expired = Context().withTimeout(-1s);
  ASSERT_TRUE(expired.error().has_value());
  EXPECT_TRUE(errors::is(*expired.error(), Context::deadlineExceededError()));
  EXPECT_FALSE(errors::is(*expired.error(), Context::canceledError()));

  const Context cancelled = Context().withCancel();
  cancelled.cancel();
  ASSERT_TRUE(cancelled.error().has_value());
  EXPECT_TRUE(errors::is(*cancelled.error(), Context::canceledError()));
  // The same words are not the same error.
  EXPECT_FALSE(errors::is(*cancelled.error(), Error("context canceled")));
  // Wrapping changes the message but keeps the cause, and the identity is looked for along that
  // chain.
  EXPECT_TRUE(errors::is(Error::wrap("waiting: context canceled", *cancelled.error()),
                         Context::canceledError()));
}

TEST(Context, SleepEndsEarlyWhenTheContextEnds) {
  EXPECT_TRUE(Context().sleepFor(1ms));

  const Context cancellable = Context().withCancel();
  // The thread uses cancellable by reference. That works because the jthread is declared later and
  // so is joined before the context is destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(20ms);
    cancellable.cancel();
  });
  auto start = Context::Clock::now();
  EXPECT_FALSE(cancellable.sleepFor(30s));
  // Ten seconds leaves ample room for a slow machine after the 20ms cancellation, yet is well
  // short of the 30s a sleep that missed it would take.
  EXPECT_LT(Context::Clock::now() - start, 10s);

  start = Context::Clock::now();
  EXPECT_FALSE(Context().withTimeout(20ms).sleepFor(30s));
  EXPECT_LT(Context::Clock::now() - start, 10s);
}

} // namespace
} // namespace vantor
