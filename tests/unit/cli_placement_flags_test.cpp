/*
 * Pins how the placement flags turn what the user typed into API values, namely a deadline in
 * whole seconds, an idle policy and an external reference, and which wording a refused value gets
 * back.
 */
#include "cli/placement/flags.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using namespace std::chrono;

TEST(DeadlineSeconds, AtLeastAMinuteInWholeSeconds) {
  EXPECT_EQ(deadlineSeconds(seconds(90)).value(), 90);
  // Part seconds are cut off, not rounded: 90700 ms gives 90 and not 91.
  EXPECT_EQ(deadlineSeconds(milliseconds(90700)).value(), 90);
  // One minute is the lowest accepted value; 59 seconds and negative durations get the same
  // refusal.
  EXPECT_EQ(deadlineSeconds(minutes(1)).value(), 60);
  EXPECT_EQ(deadlineSeconds(seconds(59)).error().message(),
            "--startup-deadline must be at least 1m (got 59s)");
  EXPECT_EQ(deadlineSeconds(-minutes(5)).error().message(),
            "--startup-deadline must be at least 1m (got -5m0s)");
  // More seconds than a 32-bit count holds is refused rather than wrapped around.
  EXPECT_FALSE(deadlineSeconds(hours(24 * 365 * 100)));
}

TEST(IdlePolicyFromFlag, NoneOrEmptySwitchesOff) {
  struct Case {
    const char *value, *action, *after;
  } cases[] = {
      {"", "none", ""}, {"none", "none", ""}, {"3h", "suspend", "3h"}, {"5m", "suspend", "5m"}};
  for (const auto &c : cases) {
    const apitypes::IdlePolicy policy = idlePolicyFromFlag(c.value);
    EXPECT_EQ(policy.action, c.action) << c.value;
    EXPECT_EQ(policy.after, c.after) << c.value;
  }
}

TEST(ParseExternalRef, OneToThreePartsWithASystem) {
  struct Case {
    const char *text, *system, *id, *owner;
  } good[] = {{"coder", "coder", "", ""},
              {"coder/ws-7f2a", "coder", "ws-7f2a", ""},
              {"coder/ws-7f2a/u-velmor", "coder", "ws-7f2a", "u-velmor"},
              {"coder//u", "coder", "", "u"}};
  // An empty middle part is allowed and gives an empty id, so the owner in coder//u is still
  // found.
  for (const auto &c : good) {
    auto ref = parseExternalRef(c.text);
    ASSERT_TRUE(ref) << c.text;
    EXPECT_EQ(ref->system, c.system);
    EXPECT_EQ(ref->id, c.id);
    EXPECT_EQ(ref->owner, c.owner);
  }
  // Refused are a fourth part and a missing system, be it a leading slash or an empty text.
  for (const char *bad : {"a/b/c/d", "/id", ""}) {
    auto ref = parseExternalRef(bad);
    ASSERT_FALSE(ref) << bad;
    EXPECT_EQ(ref.error().message(),
              std::string("--external-ref wants SYSTEM[/ID[/OWNER]] (got \"") + bad + "\")");
  }
}

} // namespace
} // namespace vantor::cli
