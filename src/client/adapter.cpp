// Adapters hosted on placements.
#include "apitypes/adapter.h"

#include "client/client.h"
#include "client/collection.h"

namespace vantor::client {

namespace {

using apitypes::Adapter;

// The constant holds the path and no client; each method passes in its own context and client, so
// one constant serves every Client.
constexpr Collection<Adapter> kAdapters{"/v1/adapters"};

} // namespace

// Returns the adapters as one vector, whereas ListAdaptersPage returns a single page chosen by its
// options.
Result<std::vector<Adapter>> Client::ListAdapters(const Context &ctx) const {
  return kAdapters.all(ctx, *this);
}

Result<apitypes::Page<Adapter>> Client::ListAdaptersPage(const Context &ctx,
                                                         const ListOptions &options) const {
  return kAdapters.page(ctx, *this, options);
}

Result<Adapter> Client::GetAdapter(const Context &ctx, std::string_view name) const {
  return kAdapters.get(ctx, *this, name);
}

Result<Adapter> Client::CreateAdapter(const Context &ctx, const Adapter &adapter) const {
  return kAdapters.create(ctx, *this, adapter);
}

// The result type is named explicitly because a dry run answers with its own record, not with an
// Adapter as CreateAdapter does.
Result<apitypes::AdapterDryRunResult> Client::DryRunAdapter(const Context &ctx,
                                                            const Adapter &adapter) const {
  return kAdapters.dryRun<apitypes::AdapterDryRunResult>(ctx, *this, adapter);
}

Status Client::DeleteAdapter(const Context &ctx, std::string_view name) const {
  return kAdapters.remove(ctx, *this, name);
}

} // namespace vantor::client
