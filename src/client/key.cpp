// API keys of the inference gateway.
#include "apitypes/api_key.h"
#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::ApiKey;

// Gateway key calls use one constant Collection to list, create and delete, while rotation takes
// just the item path from it and sends its own POST.
constexpr Collection<ApiKey> kKeys{"/v1/keys"};

} // namespace

Result<std::vector<ApiKey>> Client::ListKeys(const Context &ctx) const {
  return kKeys.all(ctx, *this);
}

Result<apitypes::Page<ApiKey>> Client::ListKeysPage(const Context &ctx,
                                                    const ListOptions &options) const {
  return kKeys.page(ctx, *this, options);
}

Result<apitypes::ApiKeyCreated>
Client::CreateKey(const Context &ctx, const apitypes::ApiKeyCreateRequest &request) const {
  // The reply is an ApiKeyCreated, not the ApiKey that listing returns, so it has to be named
  // here.
  return kKeys.create<apitypes::ApiKeyCreated>(ctx, *this, request);
}

Result<apitypes::ApiKeyRotateResult> Client::RotateKey(const Context &ctx,
                                                       std::string_view name) const {
  // item escapes the name before the suffix is joined on, so the name k1 gives /v1/keys/k1/rotate.
  return call<apitypes::ApiKeyRotateResult>(*this, ctx, "POST", kKeys.item(name) + "/rotate");
}

Status Client::DeleteKey(const Context &ctx, std::string_view name) const {
  return kKeys.remove(ctx, *this, name);
}

} // namespace vantor::client
