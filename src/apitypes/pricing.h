// The price list: catalogue models, flavors and GPU classes.
#pragma once

#include "apitypes/capacity.h"
#include "apitypes/fields.h"
#include "apitypes/model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::apitypes {

struct GPUClassPrice {
  std::string name;
  std::int32_t memoryGiB = 0;
  double eurPerHour = 0;
  std::string note;
};
VANTOR_FIELDS(GPUClassPrice, (name, "name", kAlways), (memoryGiB, "memoryGiB", kOmitEmpty),
              (eurPerHour, "eurPerHour", kAlways), (note, "note", kOmitEmpty))

struct PricingInfo {
  std::string currency; // of all prices
  std::vector<Model> models;
  std::vector<Flavor> flavors; // with hourly prices
  std::vector<GPUClassPrice> gpuClasses;
  std::string billingRule;      // how GPU time is billed, in words
  std::int32_t minSliceGiB = 0; // smallest slice that can be ordered
};
VANTOR_FIELDS(PricingInfo, (currency, "currency", kAlways), (models, "models", kAlways),
              (flavors, "flavors", kAlways), (gpuClasses, "gpuClasses", kAlways),
              (billingRule, "billingRule", kOmitEmpty), (minSliceGiB, "minSliceGiB", kOmitEmpty))

} // namespace vantor::apitypes
