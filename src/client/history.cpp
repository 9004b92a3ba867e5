// The change history of orders.
#include "apitypes/history.h"

#include "base/timefmt.h"
#include "client/client.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

#include <string>

namespace vantor::client {

Result<apitypes::HistoryList> Client::History(const Context &ctx,
                                              const apitypes::HistoryQuery &query) const {
  QueryValues params;
  setIfNotEmpty(params, "kind", query.kind);
  setIfNotEmpty(params, "object", query.object);
  // The zero time means "not set"; a set time goes out in UTC with whole seconds.
  if (query.since.time != Timestamp{}.time) {
    params["since"] = {formatRFC3339(inUTC(query.since.time))};
  }
  if (query.limit > 0) params["limit"] = {std::to_string(query.limit)};
  return call<apitypes::HistoryList>(*this, ctx, "GET", withQuery("/v1/history", params));
}

} // namespace vantor::client
