// The profile a placement runs with when it names none itself.
#pragma once

#include "apitypes/placement.h"

#include <string>

namespace vantor::apitypes {

// `profile` when set; else "serving" for a placement with a model, "workspace" for one with a
// workspace volume, and "generic" for any other container.
std::string effectiveProfile(const Placement &placement);

} // namespace vantor::apitypes
