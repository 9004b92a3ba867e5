// Batch jobs of the OpenAI-compatible batch interface. The list has its own paging: `hasMore`
// and `lastId`, continued with `after`.
#include "apitypes/batch.h"

#include "client/client.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

#include <string>

namespace vantor::client {

namespace {

// Also the prefix of the single-batch and summary paths.
constexpr std::string_view kBatches = "/v1/batches";

} // namespace

Result<apitypes::BatchList> Client::ListBatches(const Context &ctx,
                                                const BatchListOptions &options) const {
  // Unset filters stay out of the query, so the server never sees an empty status or date.
  QueryValues query;
  setIfNotEmpty(query, "status", options.status);
  setIfNotEmpty(query, "from", options.from);
  setIfNotEmpty(query, "to", options.to);
  setIfNotEmpty(query, "after", options.after);
  // A limit of 0 or less is not sent; 20 goes out as limit=20.
  if (options.limit > 0) query["limit"] = {std::to_string(options.limit)};
  return call<apitypes::BatchList>(*this, ctx, "GET", withQuery(kBatches, query));
}

// The id is escaped into one path segment, so a slash inside it does not add a level to the path.
Result<apitypes::Batch> Client::GetBatch(const Context &ctx, std::string_view id) const {
  return call<apitypes::Batch>(*this, ctx, "GET", itemPath(kBatches, id));
}

Result<apitypes::BatchSummary> Client::BatchSummary(const Context &ctx, std::string_view from,
                                                    std::string_view to) const {
  QueryValues query;
  setIfNotEmpty(query, "from", from);
  setIfNotEmpty(query, "to", to);
  // The constant is copied into a std::string first because a string_view cannot be joined to a
  // literal with +.
  return call<apitypes::BatchSummary>(*this, ctx, "GET",
                                      withQuery(std::string(kBatches) + "/summary", query));
}

} // namespace vantor::client
