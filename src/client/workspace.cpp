// The workspace: its gateway, the admin key of the gateway and the network allowlist.
#include "apitypes/workspace.h"

#include "client/client.h"
#include "client/typed_call.h"

namespace vantor::client {

namespace {

// Shared by the GET and the PUT below, so that reading and setting the allowlist address the same
// resource.
constexpr std::string_view kAccess = "/v1/workspace/access";

} // namespace

Result<apitypes::WorkspaceInfo> Client::Workspace(const Context &ctx) const {
  return call<apitypes::WorkspaceInfo>(*this, ctx, "GET", "/v1/workspace");
}

Result<apitypes::WorkspaceAdminKey> Client::WorkspaceAdminKey(const Context &ctx) const {
  return call<apitypes::WorkspaceAdminKey>(*this, ctx, "GET", "/v1/workspace/admin-key");
}

Result<apitypes::WorkspaceAccess> Client::WorkspaceAccess(const Context &ctx) const {
  return call<apitypes::WorkspaceAccess>(*this, ctx, "GET", kAccess);
}

// The returned value comes from the PUT call and is not a copy of `access`; a caller that goes on
// working with the allowlist should take the result.
Result<apitypes::WorkspaceAccess>
Client::SetWorkspaceAccess(const Context &ctx, const apitypes::WorkspaceAccess &access) const {
  return call<apitypes::WorkspaceAccess>(*this, ctx, "PUT", kAccess, access);
}

} // namespace vantor::client
