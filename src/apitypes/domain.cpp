/*
 * Builds the YAML value of a domain list by hand; the domains themselves still go through toJson.
 */
#include "apitypes/domain.h"

#include "apitypes/json_codec.h"

namespace vantor::apitypes {

Json yamlValue(const DomainList &list) {
  Json value = Json::object();
  value["items"] = toJson(list.items);
  value["nextcursor"] = list.nextCursor;
  value["hasmore"] = list.hasMore;
  return value;
}

} // namespace vantor::apitypes
