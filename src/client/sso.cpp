// Single sign-on: the identity providers the server offers and the token exchange after a
// browser login.
#include "apitypes/sso.h"

#include "client/client.h"
#include "client/typed_call.h"

namespace vantor::client {

Result<std::optional<apitypes::SSOInfo>> Client::SSOInfo(const Context &ctx) const {
  auto info = call<apitypes::SSOInfo>(*this, ctx, "GET", "/v1/auth/sso");
  if (info) return std::optional<apitypes::SSOInfo>(std::move(*info));
  // A server without single sign-on does not know the path; that is an answer, not a fault.
  if (isNotFound(info.error())) return std::optional<apitypes::SSOInfo>();
  return fail(info.error());
}

Result<apitypes::SSOExchangeResponse>
Client::ExchangeSSOToken(const Context &ctx, const apitypes::SSOExchangeRequest &request) const {
  return call<apitypes::SSOExchangeResponse>(*this, ctx, "POST", "/v1/auth/exchange", request);
}

} // namespace vantor::client
