/*
 * Turns the typed values of three placement flags into fields of the order, and refuses a deadline
 * or attribution that does not fit.
 */
#include "cli/placement/flags.h"

#include "base/text.h"

#include <chrono>
#include <limits>

namespace vantor::cli {

Result<std::int32_t> deadlineSeconds(Duration deadline) {
  if (deadline < std::chrono::minutes(1))
    return failf("--startup-deadline must be at least 1m (got {})", formatDuration(deadline));
  // Fractions are dropped: 90.7s become 90. The minimum was tested on the full value, so 59.9s are
  // refused.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
  if (seconds > std::numeric_limits<std::int32_t>::max())
    return failf("--startup-deadline is too long (got {})", formatDuration(deadline));
  return static_cast<std::int32_t>(seconds);
}

apitypes::IdlePolicy idlePolicyFromFlag(std::string_view value) {
  if (value.empty() || value == "none") return {"none", ""};
  return {"suspend", std::string(value)};
}

Result<apitypes::ExternalRef> parseExternalRef(std::string_view text) {
  const std::vector<std::string> parts = text::split(text, "/");
  // Only the first part is required: coder alone passes and leaves ID and owner unset, while
  // a/b/c/d has four parts and fails.
  if (parts.size() > 3 || parts.front().empty())
    return failf("--external-ref wants SYSTEM[/ID[/OWNER]] (got {})", text::quote(text));
  apitypes::ExternalRef ref;
  ref.system = parts[0];
  if (parts.size() > 1) ref.id = parts[1];
  if (parts.size() > 2) ref.owner = parts[2];
  return ref;
}

} // namespace vantor::cli
