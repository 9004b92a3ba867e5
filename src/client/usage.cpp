// The usage report: tokens and EUR from the billing ledger, and held GPU hours.
#include "apitypes/usage.h"

#include "client/client.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

#include <string>

namespace vantor::client {

// Leaves gpuGroupBy empty, and UsageWithOptions drops empty fields from the query, so no such
// parameter is sent.
Result<apitypes::UsageReport> Client::Usage(const Context &ctx, std::string_view from,
                                            std::string_view to, std::string_view groupBy,
                                            std::string_view tenant) const {
  return UsageWithOptions(ctx, UsageOptions{.from = std::string(from),
                                            .to = std::string(to),
                                            .groupBy = std::string(groupBy),
                                            .tenant = std::string(tenant),
                                            .gpuGroupBy = {}});
}

Result<apitypes::UsageReport> Client::UsageWithOptions(const Context &ctx,
                                                       const UsageOptions &options) const {
  QueryValues query;
  // The order of these calls has no effect on the URL, because QueryValues sorts its keys: from,
  // gpuGroupBy, groupBy, tenant, to.
  setIfNotEmpty(query, "from", options.from);
  setIfNotEmpty(query, "to", options.to);
  setIfNotEmpty(query, "groupBy", options.groupBy);
  setIfNotEmpty(query, "tenant", options.tenant);
  setIfNotEmpty(query, "gpuGroupBy", options.gpuGroupBy);
  // With all options empty the path stays "/v1/usage"; a tenant "a&b" alone gives
  // "/v1/usage?tenant=a%26b".
  return call<apitypes::UsageReport>(*this, ctx, "GET", withQuery("/v1/usage", query));
}

} // namespace vantor::client
