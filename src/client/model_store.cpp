// Model stores: the tenant's S3 locations that models are read from and published to.
#include "apitypes/model_store.h"

#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::ModelStore;

// A single segment of lowercase letters and hyphens after /v1/, the form isCreatePath accepts as a
// create; a digit or a further slash in it would stop the match.
constexpr Collection<ModelStore> kModelStores{"/v1/model-stores"};

} // namespace

Result<std::vector<ModelStore>> Client::ListModelStores(const Context &ctx) const {
  // Gathers the whole list in one vector, where ListModelStoresPage leaves following the cursor to
  // the caller.
  return kModelStores.all(ctx, *this);
}

Result<apitypes::Page<ModelStore>> Client::ListModelStoresPage(const Context &ctx,
                                                               const ListOptions &options) const {
  return kModelStores.page(ctx, *this, options);
}

Result<ModelStore> Client::GetModelStore(const Context &ctx, std::string_view name) const {
  return kModelStores.get(ctx, *this, name);
}

Result<ModelStore> Client::CreateModelStore(const Context &ctx, const ModelStore &store) const {
  return kModelStores.create(ctx, *this, store);
}

Status Client::DeleteModelStore(const Context &ctx, std::string_view name) const {
  return kModelStores.remove(ctx, *this, name);
}

} // namespace vantor::client
