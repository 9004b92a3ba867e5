// LoRA adapters hosted on a placement.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "apitypes/page.h"
#include "apitypes/training_status.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantor::apitypes {

// An uploaded adapter artifact.
struct AdapterS3 {
  std::string bucket;
  std::string key;
  std::string endpoint;
  std::string sha256; // mandatory for an uploaded artifact
};
VANTOR_FIELDS(AdapterS3, (bucket, "bucket", kAlways), (key, "key", kAlways),
              (endpoint, "endpoint", kOmitEmpty), (sha256, "sha256", kAlways))

// An adapter in a model store; the platform imports it first.
struct AdapterStore {
  std::string store;
  std::string path;
  std::string revision; // Hugging Face branch, tag or commit
};
VANTOR_FIELDS(AdapterStore, (store, "store", kAlways), (path, "path", kAlways),
              (revision, "revision", kOmitEmpty))

struct AdapterStatus {
  std::string phase;
  std::string revision;
  std::string alias; // the model name under which the adapter is served
  std::string message;
  std::optional<TrainingArtifact> artifact;
  std::string sourceModel;
  std::string peftType;
  std::string baseModel;
  std::int32_t rank = 0;
};
VANTOR_FIELDS(AdapterStatus, (phase, "phase", kOmitEmpty), (revision, "revision", kOmitEmpty),
              (alias, "alias", kOmitEmpty), (message, "message", kOmitEmpty),
              (artifact, "artifact", kOmitEmpty), (sourceModel, "sourceModel", kOmitEmpty),
              (peftType, "peftType", kOmitEmpty), (baseModel, "baseModel", kOmitEmpty),
              (rank, "rank", kOmitEmpty))

// Exactly one source is meant to be set: trainingJobRef, s3, model or store.
struct Adapter {
  std::string name;
  std::string trainingJobRef; // one of the tenant's finished training jobs
  std::optional<AdapterS3> s3;
  std::string model; // a registered model that is a PEFT adapter
  std::optional<AdapterStore> store;
  std::string placementRef;   // own placement or a shared platform lane
  std::string scale;          // LoRA scale at request time
  std::optional<bool> canary; // false disables the cross-talk canary gate; absent: on
  std::optional<AdapterStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(Adapter, (name, "name", kAlways), (trainingJobRef, "trainingJobRef", kOmitEmpty),
              (s3, "s3", kOmitEmpty), (model, "model", kOmitEmpty), (store, "store", kOmitEmpty),
              (placementRef, "placementRef", kAlways), (scale, "scale", kOmitEmpty),
              (canary, "canary", kOmitEmpty), (status, "status", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

// Reply to an adapter dry run: the adapter as the server would store it and its rendering.
struct AdapterDryRunResult {
  Adapter adapter;
  Json rendered;
};
VANTOR_FIELDS(AdapterDryRunResult, (adapter, "adapter", kAlways), (rendered, "rendered", kAlways))

using AdapterList = Page<Adapter>;

} // namespace vantor::apitypes
