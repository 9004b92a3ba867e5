// Training jobs: LoRA adapter runs with the platform's script, or an own training image.
#pragma once

#include "apitypes/container.h"
#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "apitypes/object_refs.h"
#include "apitypes/page.h"
#include "apitypes/placement.h"
#include "apitypes/training_status.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantor::apitypes {

// Hyperparameters of the platform's LoRA script.
struct TrainingParams {
  std::int32_t epochs = 0;
  std::string learningRate;   // for example 1.0e-4
  std::int32_t maxLen = 0;    // maximum rendered sample length in tokens
  std::int32_t rank = 0;      // LoRA rank r
  std::int32_t alpha = 0;     // LoRA alpha
  std::int32_t gradAccum = 0; // gradient accumulation steps
};
VANTOR_FIELDS(TrainingParams, (epochs, "epochs", kOmitEmpty),
              (learningRate, "learningRate", kOmitEmpty), (maxLen, "maxLen", kOmitEmpty),
              (rank, "rank", kOmitEmpty), (alpha, "alpha", kOmitEmpty),
              (gradAccum, "gradAccum", kOmitEmpty))

// Publishing the artifact to model stores, instead of writing it to `output`.
struct TrainingPublish {
  StoreRef primary;
  std::optional<StoreRef> fallback; // used when the primary refuses the artifact
  std::string policy;
};
VANTOR_FIELDS(TrainingPublish, (primary, "primary", kAlways), (fallback, "fallback", kOmitEmpty),
              (policy, "policy", kOmitEmpty))

struct TrainingJob {
  std::string name;
  std::string baseModel;
  std::string class_;                          // deprecated: derived from workers
  std::int32_t workers = 0;                    // containers of a distributed job (default 1)
  std::optional<Container> container;          // absent: the platform's LoRA script
  std::string timeout;                         // hard run limit as a duration such as 6h or 90m
  std::string flavor;                          // whole-card capacity flavor
  std::string reservation;                     // room to run inside
  std::optional<RoomSizes> sizes;              // share of the room
  std::optional<PlacementResources> resources; // set by the server
  std::string gpuClass;                        // deprecated
  std::int32_t units = 0;                      // deprecated
  bool sameFabricDomain = false;
  S3Ref data;                             // dataset: bucket and key prefix
  S3Ref output;                           // artifact destination
  std::optional<StoreRef> dataStore;      // dataset in a model store, instead of data
  std::optional<TrainingPublish> publish; // instead of output
  std::optional<Schedule> schedule;       // its end is also the hard deadline
  std::optional<TrainingParams> training;
  std::string canary; // "auto" (default) or "none"
  std::optional<TrainingJobStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(TrainingJob, (name, "name", kAlways), (baseModel, "baseModel", kAlways),
              (class_, "class", kOmitEmpty), (workers, "workers", kOmitEmpty),
              (container, "container", kOmitEmpty), (timeout, "timeout", kOmitEmpty),
              (flavor, "flavor", kOmitEmpty), (reservation, "reservation", kOmitEmpty),
              (sizes, "sizes", kOmitEmpty), (resources, "resources", kOmitEmpty),
              (gpuClass, "gpuClass", kOmitEmpty), (units, "units", kOmitEmpty),
              (sameFabricDomain, "sameFabricDomain", kOmitEmpty), (data, "data", kAlways),
              (output, "output", kAlways), (dataStore, "dataStore", kOmitEmpty),
              (publish, "publish", kOmitEmpty), (schedule, "schedule", kOmitEmpty),
              (training, "training", kOmitEmpty), (canary, "canary", kOmitEmpty),
              (status, "status", kOmitEmpty), (createdAt, "createdAt", kOmitEmpty))

// Reply to a training dry run: the job as the server would store it and its rendering.
struct TrainingDryRunResult {
  TrainingJob trainingJob;
  Json rendered;
};
VANTOR_FIELDS(TrainingDryRunResult, (trainingJob, "trainingJob", kAlways),
              (rendered, "rendered", kAlways))

using TrainingJobList = Page<TrainingJob>;

} // namespace vantor::apitypes
