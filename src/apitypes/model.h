// Entries of the model catalogue.
#pragma once

#include "apitypes/fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Prices in EUR; a model has those that fit its billing unit.
struct ModelPricing {
  // Zero doubles as the unset state: under kOmitEmpty a price of 0 is left out, so the written
  // record does not tell free from not priced.
  double inputPer1MTokensEUR = 0;
  double outputPer1MTokensEUR = 0;
  double perSecondEUR = 0;
  double perCharacterEUR = 0;
  double perImageEUR = 0;
  double perQueryEUR = 0;
};
// Keys and field modes are stated here and not in the struct, so a member added above needs an
// entry as well.
VANTOR_FIELDS(ModelPricing, (inputPer1MTokensEUR, "inputPer1MTokensEUR", kOmitEmpty),
              (outputPer1MTokensEUR, "outputPer1MTokensEUR", kOmitEmpty),
              (perSecondEUR, "perSecondEUR", kOmitEmpty),
              (perCharacterEUR, "perCharacterEUR", kOmitEmpty),
              (perImageEUR, "perImageEUR", kOmitEmpty), (perQueryEUR, "perQueryEUR", kOmitEmpty))

struct ModelModalities {
  // An empty list is omitted when written, the same as one that was never filled.
  std::vector<std::string> input;
  std::vector<std::string> output;
};
VANTOR_FIELDS(ModelModalities, (input, "input", kOmitEmpty), (output, "output", kOmitEmpty))

struct ModelDeprecation {
  // Held as plain text, not as a Timestamp, so the zero-time form and time formatting do not apply
  // to it.
  std::string at;
  std::string successor;
};
VANTOR_FIELDS(ModelDeprecation, (at, "at", kOmitEmpty), (successor, "successor", kOmitEmpty))

struct Model {
  std::string name; // as called at the gateway
  std::string mode; // gateway mode
  std::string runtime;
  std::string baseModel;
  std::string size;
  std::string modelCard;
  std::string adapter;
  // False is omitted when written; unlike `offered` and `tools`, this member cannot express a
  // stated no.
  bool supportsVision = false;
  // Omission depends on presence alone: a ModelPricing that is present with all prices 0 is
  // written as "pricing": {}.
  std::optional<ModelPricing> pricing;
  std::string priceSource;
  std::string visibility;
  std::string source;
  std::string phase;
  std::string revision;
  // A present false is still written, because isEmpty asks an optional whether it has a value and
  // not what the value is.
  std::optional<bool> offered; // absent: not stated
  std::vector<std::string> offers;
  std::string location;
  // Zero means no figure is given, since kOmitEmpty leaves it out; the same holds for
  // maxOutputTokens.
  std::int64_t contextTokens = 0;
  std::int64_t maxOutputTokens = 0;
  std::optional<ModelModalities> modalities;
  std::optional<bool> tools; // supports tool calls; absent: not stated
  std::optional<ModelDeprecation> deprecation;
};
// The name is the one member written even when empty, so a default Model in compact form is
// {"name":""}.
VANTOR_FIELDS(Model, (name, "name", kAlways), (mode, "mode", kOmitEmpty),
              (runtime, "runtime", kOmitEmpty), (baseModel, "baseModel", kOmitEmpty),
              (size, "size", kOmitEmpty), (modelCard, "modelCard", kOmitEmpty),
              (adapter, "adapter", kOmitEmpty), (supportsVision, "supportsVision", kOmitEmpty),
              (pricing, "pricing", kOmitEmpty), (priceSource, "priceSource", kOmitEmpty),
              (visibility, "visibility", kOmitEmpty), (source, "source", kOmitEmpty),
              (phase, "phase", kOmitEmpty), (revision, "revision", kOmitEmpty),
              (offered, "offered", kOmitEmpty), (offers, "offers", kOmitEmpty),
              (location, "location", kOmitEmpty), (contextTokens, "contextTokens", kOmitEmpty),
              (maxOutputTokens, "maxOutputTokens", kOmitEmpty),
              (modalities, "modalities", kOmitEmpty), (tools, "tools", kOmitEmpty),
              (deprecation, "deprecation", kOmitEmpty))

// The whole catalogue in one reply (not paged).
struct ModelList {
  std::vector<Model> items;
};
// kAlways keeps the list visible when there are no models: the compact form is then {"items":[]}
// and not {}.
VANTOR_FIELDS(ModelList, (items, "items", kAlways))

} // namespace vantor::apitypes
