// Models: the platform's catalogue and the tenant's own models (import, register, copy).
#include "apitypes/model.h"

#include "apitypes/registered_model.h"
#include "client/client.h"
#include "client/collection.h"

#include <string>

namespace vantor::client {

namespace {

using apitypes::RegisteredModel;

// Serves both the catalogue list (GET) and registering a model (POST).
constexpr std::string_view kModels = "/v1/models";
// The own models are listed from the catalogue's path; paging adds to the query with "&".
constexpr std::string_view kOwnModelList = "/v1/models?scope=own";
// Calls on one model use this path, while the lists go through kOwnModelList.
constexpr Collection<RegisteredModel> kOwnModels{"/v1/models/own"};

} // namespace

Result<apitypes::ModelList> Client::ListModels(const Context &ctx) const {
  return call<apitypes::ModelList>(*this, ctx, "GET", kModels);
}

Result<std::vector<RegisteredModel>> Client::ListOwnModels(const Context &ctx) const {
  // The page walk adds its own parameters after scope=own, so the scope is kept while paging.
  return listAll<RegisteredModel>(ctx, *this, kOwnModelList);
}

Result<apitypes::Page<RegisteredModel>>
Client::ListOwnModelsPage(const Context &ctx, const ListOptions &options) const {
  return listPage<RegisteredModel>(ctx, *this, kOwnModelList, options);
}

Result<RegisteredModel> Client::ImportModel(const Context &ctx,
                                            const apitypes::ModelImport &request) const {
  // isCreatePath names this path outright, because its two segments after /v1/ would not match the
  // one-segment pattern.
  return call<RegisteredModel>(*this, ctx, "POST", "/v1/models/import", request);
}

Result<RegisteredModel> Client::RegisterModel(const Context &ctx,
                                              const apitypes::ModelImport &request) const {
  // Takes the same request record as ImportModel; the path alone tells the server which of the two
  // is meant.
  return call<RegisteredModel>(*this, ctx, "POST", kModels, request);
}

Result<RegisteredModel> Client::GetOwnModel(const Context &ctx, std::string_view name) const {
  return kOwnModels.get(ctx, *this, name);
}

Result<RegisteredModel> Client::SetModelRevision(const Context &ctx, std::string_view name,
                                                 std::string_view revision) const {
  // The body holds the revision alone; the view is copied into a string, which the JSON value then
  // owns.
  const apitypes::Json body = {{"revision", std::string(revision)}};
  return call<RegisteredModel>(*this, ctx, "PATCH", kOwnModels.item(name), body);
}

Result<RegisteredModel> Client::CopyModel(const Context &ctx, std::string_view name,
                                          const apitypes::ModelCopy &request) const {
  // Unlike the import path, this one is not accepted by isCreatePath, so a copy does not count as
  // a create.
  return call<RegisteredModel>(*this, ctx, "POST", kOwnModels.item(name) + "/copy", request);
}

Status Client::DeleteOwnModel(const Context &ctx, std::string_view name) const {
  return kOwnModels.remove(ctx, *this, name);
}

} // namespace vantor::client
