// Workspace secrets: the server stores the values and answers with keys only.
#include "apitypes/workspace_secret.h"
#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::WorkspaceSecret;

constexpr Collection<WorkspaceSecret> kSecrets{"/v1/secrets"};

} // namespace

Result<std::vector<WorkspaceSecret>> Client::ListSecrets(const Context &ctx) const {
  return kSecrets.all(ctx, *this);
}

Result<apitypes::Page<WorkspaceSecret>> Client::ListSecretsPage(const Context &ctx,
                                                                const ListOptions &options) const {
  return kSecrets.page(ctx, *this, options);
}

Result<WorkspaceSecret> Client::GetSecret(const Context &ctx, std::string_view name) const {
  // Gives the secret's record without its values, so it cannot serve to read one back.
  return kSecrets.get(ctx, *this, name);
}

Result<WorkspaceSecret> Client::PutSecret(const Context &ctx, std::string_view name,
                                          const WorkspaceSecret &secret) const {
  // A PUT on the item path, with the name in the path and the record in the body. By HTTP's rule
  // for PUT, sending the same request twice is meant to have the effect of sending it once;
  // isCreatePath does not match this path.
  return call<WorkspaceSecret>(*this, ctx, "PUT", kSecrets.item(name), secret);
}

Status Client::DeleteSecret(const Context &ctx, std::string_view name) const {
  return kSecrets.remove(ctx, *this, name);
}

} // namespace vantor::client
