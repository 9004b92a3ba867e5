/*
 * Normalises the host of a custom domain and checks it together with the products. validate stops
 * at the first failure, host before products, and changes nothing: a caller that needs the checked
 * form must call normalizeDomainHost itself.
 */
#include "apitypes/domain_host.h"

#include "base/text.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace vantor::apitypes {

namespace {

const RE2 &dnsNamePattern() {
  static const RE2 pattern(R"(^([a-z0-9]([a-z0-9-]*[a-z0-9])?\.)+[a-z][a-z0-9-]*[a-z0-9]$)");
  return pattern;
}

constexpr std::array<std::string_view, 4> kDomainProducts = {"inference", "portal", "chat", "code"};

Status validateHost(std::string_view host) {
  const std::string normalized = normalizeDomainHost(host);
  // The longest name accepted has 253 characters; the pattern refuses empty labels and a last
  // label of one character.
  if (normalized.size() >= kMaxDomainHostLength || !RE2::FullMatch(normalized, dnsNamePattern()))
    return failf("host {} is not a DNS name (lowercase labels, at least two)", text::quote(host));
  // A name that matched has at least one dot: example.com has exactly one and is refused,
  // ai.example.com has two and passes.
  if (std::ranges::count(normalized, '.') <= 1)
    return failf("host {}: bind a subdomain (ai.{}), not the zone itself", text::quote(host),
                 normalized);
  return {};
}

Status validateProducts(const std::vector<std::string> &products) {
  std::set<std::string_view> seen;
  for (const std::string &product : products) {
    if (std::ranges::find(kDomainProducts, product) == kDomainProducts.end())
      return failf("product {}: one of inference, portal, chat, code", text::quote(product));
    if (!seen.insert(product).second) return failf("product {} twice", text::quote(product));
  }
  return {};
}

} // namespace

std::string normalizeDomainHost(std::string_view host) {
  std::string normalized = text::toLower(text::trimSpace(host));
  // Only one dot goes: "ai.example.com.." keeps one, which the pattern then refuses.
  if (text::hasSuffix(normalized, ".")) normalized.pop_back();
  return normalized;
}

Status validate(const Domain &domain) {
  VANTOR_TRY(validateHost(domain.host));
  return validateProducts(domain.products);
}

} // namespace vantor::apitypes
