// Placements on the wire: the order record with everything nested in it, the change record of
// an in-place update, one page of placements and the dry-run reply. The same keys are used by
// the API, the YAML files of placements and stacks, -o json|yaml and the MCP tools.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

struct EnvVar {
  std::string name;
  std::string value;
};
VANTOR_FIELDS(EnvVar, (name, "name", kAlways), (value, "value", kAlways))

// The engine's OpenAI-compatible port.
struct Endpoint {
  std::int32_t port = 0;
};
VANTOR_FIELDS(Endpoint, (port, "port", kAlways))

// An HTTP port published behind a password gate; the gate's credentials live in a workspace
// secret (EXPOSE_PASSWORD, optional EXPOSE_USER), never in the record.
struct Expose {
  std::string kind;
  std::int32_t port = 0;
  std::string authSecretRef;
};
VANTOR_FIELDS(Expose, (kind, "kind", kOmitEmpty), (port, "port", kAlways),
              (authSecretRef, "authSecretRef", kAlways))

// A persistent volume: kept across suspend, deleted with the placement.
struct Workspace {
  std::string size; // a quantity such as "50Gi"
  std::string mountPath;
};
VANTOR_FIELDS(Workspace, (size, "size", kAlways), (mountPath, "mountPath", kOmitEmpty))

struct HealthCheck {
  std::string path;
  std::int32_t timeoutSeconds = 0;
};
VANTOR_FIELDS(HealthCheck, (path, "path", kAlways), (timeoutSeconds, "timeoutSeconds", kOmitEmpty))

// The engine's Prometheus endpoint.
struct MetricsEndpoint {
  std::int32_t port = 0;
  std::string path;
};
VANTOR_FIELDS(MetricsEndpoint, (port, "port", kOmitEmpty), (path, "path", kOmitEmpty))

struct Routing {
  std::string telemetry; // "none" or "llm-d"
};
VANTOR_FIELDS(Routing, (telemetry, "telemetry", kOmitEmpty))

struct AdapterSupport {
  std::string protocol; // "none", "vllm-lora" or "llamacpp-gguf"
};
VANTOR_FIELDS(AdapterSupport, (protocol, "protocol", kOmitEmpty))

// The engine container of a placement.
struct Serving {
  std::string image;
  std::string imageTag;
  std::string imagePolicy; // "pinned" or "track"
  std::vector<std::string> command;
  std::vector<std::string> args;
  std::vector<EnvVar> env;
  std::vector<std::string> secretRefs;
  std::optional<Endpoint> endpoint;
  std::optional<Expose> expose;
  std::optional<Workspace> workspace;
  std::optional<HealthCheck> health;
  std::string modelMountPath;
  std::optional<MetricsEndpoint> metrics;
  std::optional<Routing> routing;
  std::optional<AdapterSupport> adapters;
};
VANTOR_FIELDS(Serving, (image, "image", kAlways), (imageTag, "imageTag", kOmitEmpty),
              (imagePolicy, "imagePolicy", kOmitEmpty), (command, "command", kOmitEmpty),
              (args, "args", kOmitEmpty), (env, "env", kOmitEmpty),
              (secretRefs, "secretRefs", kOmitEmpty), (endpoint, "endpoint", kOmitEmpty),
              (expose, "expose", kOmitEmpty), (workspace, "workspace", kOmitEmpty),
              (health, "health", kOmitEmpty), (modelMountPath, "modelMountPath", kOmitEmpty),
              (metrics, "metrics", kOmitEmpty), (routing, "routing", kOmitEmpty),
              (adapters, "adapters", kOmitEmpty))

// The share of a room that a placement or training job takes.
struct RoomSizes {
  std::int32_t gpuMemoryGiB = 0;
  std::int32_t gpuComputeShare = 0;
  std::string cpu;
  std::string memory;
};
VANTOR_FIELDS(RoomSizes, (gpuMemoryGiB, "gpuMemoryGiB", kOmitEmpty),
              (gpuComputeShare, "gpuComputeShare", kOmitEmpty), (cpu, "cpu", kOmitEmpty),
              (memory, "memory", kOmitEmpty))

// What one replica (or a room) books; set by the server.
struct PlacementResources {
  std::string allocationMode;
  std::string flavor;
  std::string gpuClass;
  std::string gpus; // GPU count as text; when empty, cardCount stands for it
  std::int32_t cardCount = 0;
  std::int32_t memoryGiB = 0;
  std::int32_t computeShare = 0; // percent, 0 when not limited
  std::string chargeFraction;
  std::string cpu;
  std::string memory;
};
VANTOR_FIELDS(PlacementResources, (allocationMode, "allocationMode", kOmitEmpty),
              (flavor, "flavor", kAlways), (gpuClass, "gpuClass", kAlways),
              (gpus, "gpus", kOmitEmpty), (cardCount, "cardCount", kAlways),
              (memoryGiB, "memoryGiB", kAlways), (computeShare, "computeShare", kAlways),
              (chargeFraction, "chargeFraction", kAlways), (cpu, "cpu", kOmitEmpty),
              (memory, "memory", kOmitEmpty))

// A booked window; neither end present means standing (open-ended).
struct Schedule {
  std::optional<Timestamp> startTime;
  std::optional<Timestamp> endTime;
};
VANTOR_FIELDS(Schedule, (startTime, "startTime", kOmitEmpty), (endTime, "endTime", kOmitEmpty))

// Automatic suspension: action "none" or "suspend", after a duration such as "2h".
struct IdlePolicy {
  std::string action;
  std::string after;
};
VANTOR_FIELDS(IdlePolicy, (action, "action", kOmitEmpty), (after, "after", kOmitEmpty))

// Opaque attribution to an outside system (SYSTEM[/ID[/OWNER]] on the command line).
struct ExternalRef {
  std::string system;
  std::string id;
  std::string owner;
};
VANTOR_FIELDS(ExternalRef, (system, "system", kAlways), (id, "id", kOmitEmpty),
              (owner, "owner", kOmitEmpty))

// How the gateways register the model. modelInfo is passed through with its member order.
struct GatewayModel {
  std::string mode; // empty means "chat"
  Json modelInfo;   // an object of any JSON values
};
VANTOR_FIELDS(GatewayModel, (mode, "mode", kOmitEmpty), (modelInfo, "modelInfo", kOmitEmpty))

struct IdleStatus {
  std::optional<Timestamp> checkedAt;
  std::optional<Timestamp> idleSince;
  std::optional<Timestamp> suspendAt;
  std::vector<std::string> signals;
  std::string message;
};
VANTOR_FIELDS(IdleStatus, (checkedAt, "checkedAt", kOmitEmpty),
              (idleSince, "idleSince", kOmitEmpty), (suspendAt, "suspendAt", kOmitEmpty),
              (signals, "signals", kOmitEmpty), (message, "message", kOmitEmpty))

struct PlacementTimeline {
  std::optional<Timestamp> reservedAt;
  std::optional<Timestamp> runningAt;
  std::optional<Timestamp> restartedAt;
  std::optional<Timestamp> failedAt;
  std::optional<Timestamp> releasedAt;
};
VANTOR_FIELDS(PlacementTimeline, (reservedAt, "reservedAt", kOmitEmpty),
              (runningAt, "runningAt", kOmitEmpty), (restartedAt, "restartedAt", kOmitEmpty),
              (failedAt, "failedAt", kOmitEmpty), (releasedAt, "releasedAt", kOmitEmpty))

// What one pod's container actually runs.
struct RunningImage {
  std::string pod;
  std::string container;
  std::string image;
  std::string digest;
};
VANTOR_FIELDS(RunningImage, (pod, "pod", kAlways), (container, "container", kAlways),
              (image, "image", kAlways), (digest, "digest", kOmitEmpty))

struct ImagePullFailure {
  std::string reason;
  std::string image;
  std::string message;
  std::optional<Timestamp> since;
};
VANTOR_FIELDS(ImagePullFailure, (reason, "reason", kAlways), (image, "image", kAlways),
              (message, "message", kOmitEmpty), (since, "since", kOmitEmpty))

// The result of the last tag check of a tracked image.
struct ImageUpdate {
  std::string tag;
  std::string current; // the digest running now
  std::string latest;  // the digest the tag names today
  bool available = false;
  Timestamp checkedAt;
  std::string error;
};
VANTOR_FIELDS(ImageUpdate, (tag, "tag", kAlways), (current, "current", kAlways),
              (latest, "latest", kOmitEmpty), (available, "available", kAlways),
              (checkedAt, "checkedAt", kAlways), (error, "error", kOmitEmpty))

// Progress of the model download; amounts, rate and ETA come as text.
struct DownloadStatus {
  std::string done;
  std::string total;
  std::int32_t percent = 0;
  std::string rate;
  std::string eta;
  std::optional<Timestamp> updatedAt;
};
VANTOR_FIELDS(DownloadStatus, (done, "done", kOmitEmpty), (total, "total", kOmitEmpty),
              (percent, "percent", kOmitEmpty), (rate, "rate", kOmitEmpty),
              (eta, "eta", kOmitEmpty), (updatedAt, "updatedAt", kOmitEmpty))

// The observed state of a placement; set by the server.
struct PlacementStatus {
  std::string phase;
  std::string reservation;
  std::string inferenceService;
  std::string message;
  std::string workspace;
  std::string exposeURL;
  std::optional<IdleStatus> idle;
  std::string gatewayURL;
  std::optional<PlacementTimeline> timeline;
  std::vector<RunningImage> runningImages;
  std::optional<ImagePullFailure> imagePullFailed;
  std::optional<ImageUpdate> imageUpdate;
  std::string previousImage; // the target of a rollback
  std::string previousImageTag;
  std::optional<DownloadStatus> download;
  std::vector<std::string> warnings;
};
VANTOR_FIELDS(PlacementStatus, (phase, "phase", kOmitEmpty),
              (reservation, "reservation", kOmitEmpty),
              (inferenceService, "inferenceService", kOmitEmpty), (message, "message", kOmitEmpty),
              (workspace, "workspace", kOmitEmpty), (exposeURL, "exposeURL", kOmitEmpty),
              (idle, "idle", kOmitEmpty), (gatewayURL, "gatewayURL", kOmitEmpty),
              (timeline, "timeline", kOmitEmpty), (runningImages, "runningImages", kOmitEmpty),
              (imagePullFailed, "imagePullFailed", kOmitEmpty),
              (imageUpdate, "imageUpdate", kOmitEmpty),
              (previousImage, "previousImage", kOmitEmpty),
              (previousImageTag, "previousImageTag", kOmitEmpty),
              (download, "download", kOmitEmpty), (warnings, "warnings", kOmitEmpty))

// A tenant's dedicated model-serving order.
struct Placement {
  std::string name;
  std::string model;
  std::string servedName;
  std::string runtime; // deprecated: the engine comes with serving.image
  std::optional<Serving> serving;
  std::int32_t replicas = 0;
  std::string flavor;
  std::string reservation; // the room to run inside instead of booking own capacity
  std::optional<RoomSizes> sizes;
  std::optional<PlacementResources> resources;
  std::string gpuClass;   // deprecated: superseded by flavor
  std::int32_t units = 0; // deprecated: superseded by flavor
  bool sameFabricDomain = false;
  std::optional<Schedule> schedule;
  std::vector<std::string> command; // removed: the engine's argv goes in serving
  std::vector<std::string> teams;
  std::string visibility; // "tenant" or "private"
  std::string owner;
  std::int32_t startupDeadlineSeconds = 0;
  bool waitForCapacity = false;
  std::map<std::string, std::string> labels;
  std::string desiredState; // "Running" or "Suspended"
  std::string profile;      // "serving", "workspace", "generic" or "workbench"
  std::optional<IdlePolicy> idlePolicy;
  std::optional<ExternalRef> externalRef;
  std::optional<GatewayModel> gatewayModel;
  std::optional<PlacementStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(Placement, (name, "name", kAlways), (model, "model", kOmitEmpty),
              (servedName, "servedName", kOmitEmpty), (runtime, "runtime", kOmitEmpty),
              (serving, "serving", kOmitEmpty), (replicas, "replicas", kOmitEmpty),
              (flavor, "flavor", kOmitEmpty), (reservation, "reservation", kOmitEmpty),
              (sizes, "sizes", kOmitEmpty), (resources, "resources", kOmitEmpty),
              (gpuClass, "gpuClass", kOmitEmpty), (units, "units", kOmitEmpty),
              (sameFabricDomain, "sameFabricDomain", kOmitEmpty),
              (schedule, "schedule", kOmitEmpty), (command, "command", kOmitEmpty),
              (teams, "teams", kOmitEmpty), (visibility, "visibility", kOmitEmpty),
              (owner, "owner", kOmitEmpty),
              (startupDeadlineSeconds, "startupDeadlineSeconds", kOmitEmpty),
              (waitForCapacity, "waitForCapacity", kOmitEmpty), (labels, "labels", kOmitEmpty),
              (desiredState, "desiredState", kOmitEmpty), (profile, "profile", kOmitEmpty),
              (idlePolicy, "idlePolicy", kOmitEmpty), (externalRef, "externalRef", kOmitEmpty),
              (gatewayModel, "gatewayModel", kOmitEmpty), (status, "status", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

// Engine changes of an in-place update: an absent member stays as it is, a present one replaces
// the whole value (a new image restarts the engine).
struct ServingPatch {
  std::optional<std::string> image;
  std::optional<std::string> imagePolicy;
  std::optional<std::vector<std::string>> command;
  std::optional<std::vector<std::string>> args;
  std::optional<std::vector<EnvVar>> env;
};
VANTOR_FIELDS(ServingPatch, (image, "image", kPresent), (imagePolicy, "imagePolicy", kPresent),
              (command, "command", kPresent), (args, "args", kPresent), (env, "env", kPresent))

// The body of an in-place update: an absent member leaves that property unchanged; a present one
// is sent even when empty (an empty team list removes all extra team grants).
struct PlacementPatch {
  std::optional<Schedule> schedule;
  std::optional<std::vector<std::string>> teams;
  std::optional<std::string> visibility;
  std::optional<ServingPatch> serving;
  std::optional<std::int32_t> replicas;
  std::optional<std::string> flavor;
  std::optional<std::int32_t> startupDeadlineSeconds;
  std::optional<std::map<std::string, std::string>> labels;
  std::optional<std::string> desiredState;
  std::optional<IdlePolicy> idlePolicy; // action "none" switches the rule off
};
VANTOR_FIELDS(PlacementPatch, (schedule, "schedule", kPresent), (teams, "teams", kPresent),
              (visibility, "visibility", kPresent), (serving, "serving", kPresent),
              (replicas, "replicas", kPresent), (flavor, "flavor", kPresent),
              (startupDeadlineSeconds, "startupDeadlineSeconds", kPresent),
              (labels, "labels", kPresent), (desiredState, "desiredState", kPresent),
              (idlePolicy, "idlePolicy", kPresent))

using PlacementList = Page<Placement>;

// The reply to a dry run: the order as the server would store it (defaults filled in) and the
// server's rendering of what it would create, passed through as it comes.
struct DryRunResult {
  Placement placement;
  Json rendered;
};
VANTOR_FIELDS(DryRunResult, (placement, "placement", kAlways), (rendered, "rendered", kAlways))

} // namespace vantor::apitypes
