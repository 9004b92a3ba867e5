// Capacity products: flavors, GPU classes, their bookable slots, and the price list.
#include "apitypes/capacity.h"
#include "apitypes/pricing.h"
#include "client/client.h"
#include "client/typed_call.h"
#include "client/url_encoding.h"

#include <string>

namespace vantor::client {

namespace {

// Read-only capacity calls: each sends one GET through call<> and returns the reply as the type
// named there, or the error. The two catalogues and the price list are fixed paths without a
// query. A slot search instead puts one escaped name under its catalogue path, adds "/slots" and
// attaches the query that slotQuery starts.
constexpr std::string_view kFlavors = "/v1/compute/flavors";
constexpr std::string_view kGPUClasses = "/v1/compute/gpu-classes";

// The query of a slot search: `hours` always, the fabric wish only when asked.
QueryValues slotQuery(int hours, bool sameFabricDomain) {
  QueryValues query{{"hours", {std::to_string(hours)}}};
  // False is sent by leaving the key out: 24 hours gives hours=24 alone, or hours=24 and
  // sameFabricDomain=true when asked.
  if (sameFabricDomain) query["sameFabricDomain"] = {"true"};
  return query;
}

} // namespace

Result<apitypes::FlavorList> Client::ListFlavors(const Context &ctx) const {
  return call<apitypes::FlavorList>(*this, ctx, "GET", kFlavors);
}

Result<apitypes::GPUSlotList> Client::FlavorSlots(const Context &ctx, std::string_view flavor,
                                                  int hours, bool sameFabricDomain) const {
  // The suffix is added after itemPath has escaped the name, so that its slash stays a path
  // separator.
  const std::string path = itemPath(kFlavors, flavor) + "/slots";
  return call<apitypes::GPUSlotList>(*this, ctx, "GET",
                                     withQuery(path, slotQuery(hours, sameFabricDomain)));
}

Result<apitypes::GPUClassList> Client::ListGPUClasses(const Context &ctx) const {
  return call<apitypes::GPUClassList>(*this, ctx, "GET", kGPUClasses);
}

Result<apitypes::GPUSlotList> Client::GPUClassSlots(const Context &ctx, std::string_view gpuClass,
                                                    int units, int hours,
                                                    bool sameFabricDomain) const {
  const std::string path = itemPath(kGPUClasses, gpuClass) + "/slots";
  QueryValues query = slotQuery(hours, sameFabricDomain);
  // Added to the shared query, so 8 units for 24 hours sends hours=24 and units=8.
  query["units"] = {std::to_string(units)};
  return call<apitypes::GPUSlotList>(*this, ctx, "GET", withQuery(path, query));
}

Result<apitypes::PricingInfo> Client::Pricing(const Context &ctx) const {
  return call<apitypes::PricingInfo>(*this, ctx, "GET", "/v1/pricing");
}

} // namespace vantor::client
