// Flag values of the placement orders that `create` and `update` share: the start budget, the
// idle rule and the outside attribution.
#pragma once

#include "apitypes/placement.h"
#include "base/duration.h"
#include "base/error.h"

#include <cstdint>
#include <string_view>

namespace vantor::cli {

// --startup-deadline as whole seconds (truncated); at least one minute.
Result<std::int32_t> deadlineSeconds(Duration deadline);

// --idle: empty or "none" switches the rule off; anything else suspends after that long, sent as
// typed (the server judges the form and the minimum).
apitypes::IdlePolicy idlePolicyFromFlag(std::string_view value);

// --external-ref SYSTEM[/ID[/OWNER]]: one to three parts, the first not empty.
Result<apitypes::ExternalRef> parseExternalRef(std::string_view text);

} // namespace vantor::cli
