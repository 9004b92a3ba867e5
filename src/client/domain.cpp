// Custom domains bound to the workspace. Hosts are sent in their one normal form, so that
// " AI.Example.COM. " and "ai.example.com" name the same domain. Each host is normalised here
// once: callers pass it as typed (normalising twice would take off a second trailing dot).
#include "apitypes/domain.h"

#include "apitypes/domain_host.h"
#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::Domain;

constexpr Collection<Domain> kDomains{"/v1/domains"};

std::string domainPath(std::string_view host) {
  return kDomains.item(apitypes::normalizeDomainHost(host));
}

} // namespace

Result<std::vector<Domain>> Client::ListDomains(const Context &ctx) const {
  return kDomains.all(ctx, *this);
}

Result<Domain> Client::GetDomain(const Context &ctx, std::string_view host) const {
  return call<Domain>(*this, ctx, "GET", domainPath(host));
}

Result<Domain> Client::BindDomain(const Context &ctx, const Domain &domain) const {
  Domain binding;
  binding.host = apitypes::normalizeDomainHost(domain.host);
  binding.products = domain.products;
  return call<Domain>(*this, ctx, "PUT", kDomains.item(binding.host), binding);
}

Status Client::UnbindDomain(const Context &ctx, std::string_view host) const {
  return callNoReply(*this, ctx, "DELETE", domainPath(host));
}

} // namespace vantor::client
