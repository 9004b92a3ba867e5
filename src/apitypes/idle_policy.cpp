/*
 * Checks an idle rule in steps and returns at the first problem; a rule that does not suspend
 * passes before its duration is parsed.
 */
#include "apitypes/idle_policy.h"

#include "base/text.h"

namespace vantor::apitypes {

Status validate(const std::optional<IdlePolicy> &policy) {
  if (!policy || policy->action.empty() || policy->action == "none") return {};
  if (policy->action != "suspend")
    return failf("idlePolicy.action must be none or suspend (got {})", text::quote(policy->action));
  auto after = parseDuration(policy->after);
  if (!after)
    return failf("idlePolicy.after must be a duration like 2h (got {})",
                 text::quote(policy->after));
  // The bound is inclusive: 15m passes, 14m is refused.
  if (*after < kMinIdleAfter)
    return failf("idlePolicy.after must be at least {} (got {})", formatDuration(kMinIdleAfter),
                 formatDuration(*after));
  return {};
}

} // namespace vantor::apitypes
