// The identity providers an SSO description offers, as one flat list.
#pragma once

#include "apitypes/sso.h"

#include <optional>
#include <vector>

namespace vantor::apitypes {

// The `providers` when there are any; else the record itself (without providers) when it names
// an issuer; else none. An absent record offers none.
std::vector<SSOInfo> allProviders(const std::optional<SSOInfo> &info);

} // namespace vantor::apitypes
