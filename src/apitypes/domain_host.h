// Custom domain names: the one normal form of a host name, and the check of a domain before it
// is bound to the workspace.
#pragma once

#include "apitypes/domain.h"
#include "base/error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::apitypes {

// Host names this long or longer are not DNS names.
inline constexpr std::size_t kMaxDomainHostLength = 254;

// White space trimmed, lower-cased, one trailing '.' removed: " AI.Example.COM. " ->
// "ai.example.com". Never fails; the result is what requests and comparisons use.
std::string normalizeDomainHost(std::string_view host);

// The host (as given) must normalise to a DNS name of at least three labels (a subdomain, not
// the zone itself); every product must be one of "inference", "portal", "chat", "code", none
// twice. No products is valid.
Status validate(const Domain &domain);

} // namespace vantor::apitypes
