/*
 * Tests validate for an optional idle policy, which pairs an action with a waiting time. The time
 * matters only for the action suspend, where it must parse as a duration and be at least 15
 * minutes.
 */
#include "apitypes/idle_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantor::apitypes {
namespace {

TEST(IdlePolicyValidate, SuspendNeedsAtLeastFifteenMinutes) {
  struct Case {
    std::optional<IdlePolicy> policy;
    std::string message; // empty: valid
  };
  // "soon" passes with no action or with none, since after is not looked at there. For suspend,
  // 15m is just enough and 14m59.5s is not. A bare "30" fails for want of a unit, and a parsed
  // duration is printed in full, so 10m is reported as 10m0s.
  const Case cases[] = {
      {std::nullopt, ""},
      {IdlePolicy{}, ""},
      {IdlePolicy{"", "soon"}, ""},
      {IdlePolicy{"none", "soon"}, ""},
      {IdlePolicy{"suspend", "15m"}, ""},
      {IdlePolicy{"suspend", "2h"}, ""},
      {IdlePolicy{"suspend", "1h30m"}, ""},
      {IdlePolicy{"suspend", "10m"}, "idlePolicy.after must be at least 15m0s (got 10m0s)"},
      {IdlePolicy{"suspend", "14m59.5s"}, "idlePolicy.after must be at least 15m0s (got 14m59.5s)"},
      {IdlePolicy{"suspend", "-1h"}, "idlePolicy.after must be at least 15m0s (got -1h0m0s)"},
      {IdlePolicy{"suspend", "soon"}, "idlePolicy.after must be a duration like 2h (got \"soon\")"},
      {IdlePolicy{"suspend", "30"}, "idlePolicy.after must be a duration like 2h (got \"30\")"},
      {IdlePolicy{"suspend", ""}, "idlePolicy.after must be a duration like 2h (got \"\")"},
      {IdlePolicy{"Suspend", "2h"}, "idlePolicy.action must be none or suspend (got \"Suspend\")"},
      {IdlePolicy{"delete", ""}, "idlePolicy.action must be none or suspend (got \"delete\")"},
  };
  for (const Case &c : cases) {
    auto status = validate(c.policy);
    // An absent policy has no members to read, so it gets a fixed label.
    const std::string label = c.policy ? c.policy->action + " " + c.policy->after : "absent";
    if (c.message.empty()) {
      EXPECT_TRUE(status) << label << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << label;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }
}

} // namespace
} // namespace vantor::apitypes
