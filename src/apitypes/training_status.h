// The observed state of a training job: progress, result, checkpoint, publication, failure and
// every run of its container.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/object_refs.h"
#include "apitypes/publish_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// epoch is written even at 0, whereas an epochs of 0 is left out, so a reader must allow for an
// unknown total before showing a share such as 3 of 10. loss is text and has to be parsed before
// it is compared as a number.
struct TrainingProgress {
  std::int32_t epoch = 0;
  std::int32_t epochs = 0;
  std::string loss;
};
// The quoted names are the keys of the document. A member that is declared but not listed here is
// not decoded: its key counts as unknown, which lenient YAML ignores and strict YAML refuses.
VANTOR_FIELDS(TrainingProgress, (epoch, "epoch", kAlways), (epochs, "epochs", kOmitEmpty),
              (loss, "loss", kOmitEmpty))

struct TrainingArtifact {
  S3Ref s3;
  std::string sha256;
};
VANTOR_FIELDS(TrainingArtifact, (s3, "s3", kAlways), (sha256, "sha256", kOmitEmpty))

struct TrainingCheckpoint {
  S3Ref s3;
  std::int32_t objects = 0;
  // 64 bits because a checkpoint easily passes the int32 limit of 2147483647: 5 GiB are already
  // 5368709120 bytes. objects stays at 32 bits, and the YAML decoder refuses a larger value
  // instead of cutting it.
  std::int64_t bytes = 0;
  bool resumed = false; // the job resumed from this checkpoint
};
VANTOR_FIELDS(TrainingCheckpoint, (s3, "s3", kAlways), (objects, "objects", kOmitEmpty),
              (bytes, "bytes", kOmitEmpty), (resumed, "resumed", kOmitEmpty))

struct TrainingFailure {
  std::string category;
  std::string reason;
  std::optional<std::int32_t> exitCode; // null when the container left no exit code
  std::int32_t attempt = 0;
  std::string message;
};
// exitCode is written even when it is null, because 0 is a real exit code and could not stand for
// a missing one.
VANTOR_FIELDS(TrainingFailure, (category, "category", kAlways), (reason, "reason", kAlways),
              (exitCode, "exitCode", kAlways), (attempt, "attempt", kOmitEmpty),
              (message, "message", kOmitEmpty))

// One run of the job's container.
struct TrainingAttempt {
  std::string pod;
  std::string node;
  // Both times are plain text, unlike the job's createdAt: decoding takes any scalar unchecked, so
  // parse them before computing a duration.
  std::string startedAt;
  std::string finishedAt;
  std::string outcome;
  std::optional<std::int32_t> exitCode; // null when the container left no exit code
  std::string reason;
};
VANTOR_FIELDS(TrainingAttempt, (pod, "pod", kAlways), (node, "node", kOmitEmpty),
              (startedAt, "startedAt", kOmitEmpty), (finishedAt, "finishedAt", kOmitEmpty),
              (outcome, "outcome", kAlways), (exitCode, "exitCode", kAlways),
              (reason, "reason", kOmitEmpty))

struct TrainingPublication {
  std::string requestedStore;
  bool usedFallback = false;
  std::string reason;
  // The two results are independent optionals: both, one or neither may be set, so test each
  // before reading it.
  std::optional<PublishResult> primary;
  std::optional<PublishResult> fallback;
  std::string model; // the registered model created from the artifact
  std::int32_t files = 0;
  std::int64_t bytes = 0;
  std::string digest;
};
VANTOR_FIELDS(TrainingPublication, (requestedStore, "requestedStore", kAlways),
              (usedFallback, "usedFallback", kOmitEmpty), (reason, "reason", kOmitEmpty),
              (primary, "primary", kOmitEmpty), (fallback, "fallback", kOmitEmpty),
              (model, "model", kOmitEmpty), (files, "files", kOmitEmpty),
              (bytes, "bytes", kOmitEmpty), (digest, "digest", kOmitEmpty))

struct TrainingJobStatus {
  // The phase may also be empty, and its key is then left out. Code that waits for the end has to
  // treat that like any other value that is not final.
  std::string phase; // "Succeeded" and "Failed" are final
  std::string reservation;
  // An absent part is left out entirely, while a present one still writes its kAlways fields, such
  // as epoch 0. The parts are held by value, so their structs must be complete before this one.
  std::optional<TrainingProgress> progress;
  std::optional<TrainingArtifact> artifact;
  std::optional<S3Ref> log;
  std::optional<TrainingCheckpoint> checkpoint;
  std::optional<TrainingPublication> publication;
  std::string message;
  std::optional<TrainingFailure> failure;
  std::vector<TrainingAttempt> attempts;
  std::string startedAt;
  std::string finishedAt;
  std::string effectiveTimeout;
};
VANTOR_FIELDS(TrainingJobStatus, (phase, "phase", kOmitEmpty),
              (reservation, "reservation", kOmitEmpty), (progress, "progress", kOmitEmpty),
              (artifact, "artifact", kOmitEmpty), (log, "log", kOmitEmpty),
              (checkpoint, "checkpoint", kOmitEmpty), (publication, "publication", kOmitEmpty),
              (message, "message", kOmitEmpty), (failure, "failure", kOmitEmpty),
              (attempts, "attempts", kOmitEmpty), (startedAt, "startedAt", kOmitEmpty),
              (finishedAt, "finishedAt", kOmitEmpty),
              (effectiveTimeout, "effectiveTimeout", kOmitEmpty))

} // namespace vantor::apitypes
