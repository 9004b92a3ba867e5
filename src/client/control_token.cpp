// Control tokens: tokens for the platform's own API with a chosen set of permissions.
#include "apitypes/control_token.h"

#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::ControlToken;

// Control token calls go through one constant Collection, which turns a name into an escaped item
// path and picks the HTTP method; only rotation builds its request here.
constexpr Collection<ControlToken> kControlTokens{"/v1/control-tokens"};

} // namespace

Result<std::vector<ControlToken>> Client::ListControlTokens(const Context &ctx) const {
  // Follows the cursors 100 items at a time; if a page fails, the items already gathered are
  // dropped and the error is returned.
  return kControlTokens.all(ctx, *this);
}

Result<apitypes::Page<ControlToken>>
Client::ListControlTokensPage(const Context &ctx, const ListOptions &options) const {
  return kControlTokens.page(ctx, *this, options);
}

Result<apitypes::ControlTokenCreated>
Client::CreateControlToken(const Context &ctx,
                           const apitypes::ControlTokenCreateRequest &request) const {
  // The reply type is named because it would otherwise default to ControlToken; the request type
  // is deduced.
  return kControlTokens.create<apitypes::ControlTokenCreated>(ctx, *this, request);
}

Result<apitypes::ControlTokenRotateResult> Client::RotateControlToken(const Context &ctx,
                                                                      std::string_view name) const {
  // The name ci posts to /v1/control-tokens/ci/rotate, with no record passed.
  return call<apitypes::ControlTokenRotateResult>(*this, ctx, "POST",
                                                  kControlTokens.item(name) + "/rotate");
}

Status Client::DeleteControlToken(const Context &ctx, std::string_view name) const {
  return kControlTokens.remove(ctx, *this, name);
}

} // namespace vantor::client
