// Storage credentials: S3 key pairs that orders and training jobs read data with.
#include "apitypes/storage_credential.h"
#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::StorageCredential;

// Credential calls hand their arguments to one Collection constant that holds just the path;
// client and context come in with each call, so the calls share no changing state here.
constexpr Collection<StorageCredential> kCredentials{"/v1/credentials"};

} // namespace

Result<std::vector<StorageCredential>> Client::ListCredentials(const Context &ctx) const {
  return kCredentials.all(ctx, *this);
}

Result<apitypes::Page<StorageCredential>>
Client::ListCredentialsPage(const Context &ctx, const ListOptions &options) const {
  // Fetches one page: to go on, the caller passes its nextCursor back in options.cursor.
  return kCredentials.page(ctx, *this, options);
}

Result<StorageCredential> Client::GetCredential(const Context &ctx, std::string_view name) const {
  return kCredentials.get(ctx, *this, name);
}

Result<StorageCredential> Client::CreateCredential(const Context &ctx,
                                                   const StorageCredential &credential) const {
  // With no reply type named, StorageCredential serves both ways, and the result is the server's
  // record, not the argument.
  return kCredentials.create(ctx, *this, credential);
}

Status Client::DeleteCredential(const Context &ctx, std::string_view name) const {
  return kCredentials.remove(ctx, *this, name);
}

} // namespace vantor::client
