// The change history of orders.
#include "apitypes/history.h"

#include "apitypes/json_spans.h"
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
  std::string reply;
  VANTOR_TRY(doRequestText(ctx, "GET", withQuery("/v1/history", params), nullptr, &reply));
  VANTOR_TRY_ASSIGN(apitypes::HistoryList list, decodeReply<apitypes::HistoryList>(reply));
  // The diffs as written, for showing them so; a reply read otherwise than expected keeps none.
  const auto diffs = apitypes::memberTextsOfItems(reply, "items", "diff");
  if (diffs && diffs->size() == list.items.size()) {
    for (std::size_t i = 0; i < diffs->size(); ++i)
      list.items[i].diffText.assign((*diffs)[i]);
  }
  return list;
}

} // namespace vantor::client
