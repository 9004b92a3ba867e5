// Measured placement configurations: what was run, on what, and how fast it was.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/placement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Holds measured results for placements. An ExampleList holds examples, and each pairs its serving
// settings with the provenance of its figures, whose measurements give speeds at a context size
// and a concurrency. The records only carry data; their field lists fix the keys, the order and
// what is left out.
struct ExampleMeasurement {
  std::int32_t contextTokens = 0;
  std::int32_t concurrency = 0;
  double decodeTokensPerSecond = 0;
  double ttftMilliseconds = 0; // time to first token
};
// A time to first token of 0 is left out, so a reader of the output cannot tell zero from not
// given; a decode speed of 0 is written.
VANTOR_FIELDS(ExampleMeasurement, (contextTokens, "contextTokens", kAlways),
              (concurrency, "concurrency", kAlways),
              (decodeTokensPerSecond, "decodeTokensPerSecond", kAlways),
              (ttftMilliseconds, "ttftMilliseconds", kOmitEmpty))

// How and where an example was measured.
struct ExampleProvenance {
  std::string kind;
  // Held as text, not as a Timestamp, so decoding accepts any JSON string here without parsing it
  // as a time.
  std::string measuredAt;
  std::string method;
  std::string hardware;
  std::int32_t cards = 0;
  std::string engine;
  std::string engineVersion;
  std::string modelRevision;
  std::string path;
  std::int32_t replicas = 0;
  std::string loadProfile;
  std::string source;
  std::string notes;
  std::vector<ExampleMeasurement> measurements;
};
VANTOR_FIELDS(ExampleProvenance, (kind, "kind", kAlways), (measuredAt, "measuredAt", kAlways),
              (method, "method", kAlways), (hardware, "hardware", kAlways),
              (cards, "cards", kAlways), (engine, "engine", kAlways),
              (engineVersion, "engineVersion", kOmitEmpty),
              (modelRevision, "modelRevision", kOmitEmpty), (path, "path", kAlways),
              (replicas, "replicas", kAlways), (loadProfile, "loadProfile", kAlways),
              (source, "source", kAlways), (notes, "notes", kOmitEmpty),
              (measurements, "measurements", kAlways))

struct Example {
  std::string name;
  std::string description;
  std::string model;
  std::string flavor;
  std::int32_t replicas = 0;
  Serving serving;
  ExampleProvenance provenance;
};
// replicas of 0 is left out here, though the provenance writes its own replicas even at 0.
VANTOR_FIELDS(Example, (name, "name", kAlways), (description, "description", kAlways),
              (model, "model", kAlways), (flavor, "flavor", kAlways),
              (replicas, "replicas", kOmitEmpty), (serving, "serving", kAlways),
              (provenance, "provenance", kAlways))

struct ExampleList {
  std::vector<Example> items;
};
VANTOR_FIELDS(ExampleList, (items, "items", kAlways))

} // namespace vantor::apitypes
