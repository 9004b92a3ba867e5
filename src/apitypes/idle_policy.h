// The check of a placement's idle rule (automatic suspension after a quiet period).
#pragma once

#include "apitypes/placement.h"
#include "base/duration.h"
#include "base/error.h"

#include <chrono>
#include <optional>

namespace vantor::apitypes {

// The shortest quiet period after which a placement may be suspended.
inline constexpr Duration kMinIdleAfter = std::chrono::minutes(15);

// Valid: no rule, an empty action, "none" (its `after` is not looked at), or "suspend" with an
// `after` duration of at least kMinIdleAfter.
Status validate(const std::optional<IdlePolicy> &policy);

} // namespace vantor::apitypes
