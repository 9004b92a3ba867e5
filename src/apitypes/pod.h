// Pods on the wire: the pods that run an order and the metrics of one pod, with an optional
// history of series over a window. A value that was not measured is absent, never 0.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::apitypes {

// The order (placement, training job, agent) that runs a pod.
struct PodOwner {
  std::string kind;
  std::string name;
};
VANTOR_FIELDS(PodOwner, (kind, "kind", kAlways), (name, "name", kAlways))

struct PodContainer {
  std::string name; // the --container choice of exec and logs
  std::string kind;
  std::string state;
  std::string reason;
  std::int32_t restarts = 0;
};
VANTOR_FIELDS(PodContainer, (name, "name", kAlways), (kind, "kind", kOmitEmpty),
              (state, "state", kOmitEmpty), (reason, "reason", kOmitEmpty),
              (restarts, "restarts", kOmitEmpty))

// One GPU as booked and, when measured, as used. `card` also prefixes its history series.
struct PodGPU {
  std::string card;
  std::int32_t bookedMemoryMiB = 0;
  std::int32_t bookedComputeShare = 0; // percent; 0: the whole card or not limited
  std::optional<std::int32_t> usedMemoryMiB;
  std::int32_t cardMemoryMiB = 0;
  bool shared = false; // its load cannot be attributed to this pod
  std::optional<std::int32_t> computePercent;
};
VANTOR_FIELDS(PodGPU, (card, "card", kAlways), (bookedMemoryMiB, "bookedMemoryMiB", kAlways),
              (bookedComputeShare, "bookedComputeShare", kOmitEmpty),
              (usedMemoryMiB, "usedMemoryMiB", kOmitEmpty),
              (cardMemoryMiB, "cardMemoryMiB", kOmitEmpty), (shared, "shared", kOmitEmpty),
              (computePercent, "computePercent", kOmitEmpty))

struct Pod {
  std::string name;
  PodOwner owner;
  std::string role;
  std::string phase;
  std::string ready; // ready containers as text, for example 1/1
  std::int32_t restarts = 0;
  std::string message;
  bool terminating = false;
  std::optional<Timestamp> createdAt;
  std::vector<PodContainer> containers;
  std::vector<PodGPU> gpu;
};
VANTOR_FIELDS(Pod, (name, "name", kAlways), (owner, "owner", kAlways), (role, "role", kOmitEmpty),
              (phase, "phase", kOmitEmpty), (ready, "ready", kOmitEmpty),
              (restarts, "restarts", kOmitEmpty), (message, "message", kOmitEmpty),
              (terminating, "terminating", kOmitEmpty), (createdAt, "createdAt", kOmitEmpty),
              (containers, "containers", kOmitEmpty), (gpu, "gpu", kOmitEmpty))

using PodList = Page<Pod>;

// Thousandths of a core.
struct PodCPU {
  std::optional<std::int64_t> usedMilliCores;
  std::int64_t requestMilliCores = 0;
  std::int64_t limitMilliCores = 0;
};
VANTOR_FIELDS(PodCPU, (usedMilliCores, "usedMilliCores", kOmitEmpty),
              (requestMilliCores, "requestMilliCores", kOmitEmpty),
              (limitMilliCores, "limitMilliCores", kOmitEmpty))

struct PodMemory {
  std::optional<std::int64_t> usedMiB;
  std::int64_t requestMiB = 0;
  std::int64_t limitMiB = 0;
};
VANTOR_FIELDS(PodMemory, (usedMiB, "usedMiB", kOmitEmpty), (requestMiB, "requestMiB", kOmitEmpty),
              (limitMiB, "limitMiB", kOmitEmpty))

// Throughput averaged over windowSeconds.
struct PodNetwork {
  std::optional<std::int64_t> rxBytesPerSecond;
  std::optional<std::int64_t> txBytesPerSecond;
  std::int32_t windowSeconds = 0;
};
VANTOR_FIELDS(PodNetwork, (rxBytesPerSecond, "rxBytesPerSecond", kOmitEmpty),
              (txBytesPerSecond, "txBytesPerSecond", kOmitEmpty),
              (windowSeconds, "windowSeconds", kOmitEmpty))

struct PodVolume {
  std::string claim; // also part of its history series key ("volume." + claim)
  std::string mountPath;
  std::optional<std::int64_t> usedBytes;
  std::optional<std::int64_t> capacityBytes;
  std::int64_t requestedBytes = 0;
  bool sharedFilesystem = false; // the numbers are those of the node's shared file system
};
VANTOR_FIELDS(PodVolume, (claim, "claim", kAlways), (mountPath, "mountPath", kOmitEmpty),
              (usedBytes, "usedBytes", kOmitEmpty), (capacityBytes, "capacityBytes", kOmitEmpty),
              (requestedBytes, "requestedBytes", kOmitEmpty),
              (sharedFilesystem, "sharedFilesystem", kOmitEmpty))

// A source that delivers values (for example the GPU exporter) with its state, so that a
// missing value can be explained.
struct MetricSource {
  std::string name;
  std::string state;
  std::string message;
  std::optional<Timestamp> takenAt;
};
VANTOR_FIELDS(MetricSource, (name, "name", kAlways), (state, "state", kAlways),
              (message, "message", kOmitEmpty), (takenAt, "takenAt", kOmitEmpty))

// One value per step from the history's start; an absent value is a step without a
// measurement and stays a gap (it is not 0).
struct MetricSeries {
  std::string key; // "cpu", "memory", "network.rx", "<card>.memory", "volume.<claim>", ...
  std::string unit;
  std::vector<std::optional<double>> values;
};
VANTOR_FIELDS(MetricSeries, (key, "key", kAlways), (unit, "unit", kAlways),
              (values, "values", kAlways))

struct PodMetricsHistory {
  Timestamp start; // time of the first sample
  std::int32_t windowSeconds = 0;
  std::int32_t stepSeconds = 0;
  std::vector<MetricSeries> series;
};
VANTOR_FIELDS(PodMetricsHistory, (start, "start", kAlways),
              (windowSeconds, "windowSeconds", kAlways), (stepSeconds, "stepSeconds", kAlways),
              (series, "series", kAlways))

// The first series whose key equals `key` exactly, or null. The pointer lives as long as the
// history it points into.
const MetricSeries *find(const PodMetricsHistory &history, std::string_view key);
// Null as well when there is no history (it comes only when a window was asked for).
const MetricSeries *find(const std::optional<PodMetricsHistory> &history, std::string_view key);

// The reply of the pod metrics endpoints.
struct PodMetrics {
  std::string pod;
  PodOwner owner;
  std::string phase;
  std::optional<Timestamp> takenAt;
  std::vector<PodGPU> gpus;
  std::optional<PodCPU> cpu;
  std::optional<PodMemory> memory;
  std::optional<PodNetwork> network;
  std::vector<PodVolume> volumes;
  std::optional<PodMetricsHistory> history;
  std::vector<MetricSource> sources;
};
VANTOR_FIELDS(PodMetrics, (pod, "pod", kAlways), (owner, "owner", kAlways),
              (phase, "phase", kOmitEmpty), (takenAt, "takenAt", kOmitEmpty),
              (gpus, "gpus", kOmitEmpty), (cpu, "cpu", kOmitEmpty), (memory, "memory", kOmitEmpty),
              (network, "network", kOmitEmpty), (volumes, "volumes", kOmitEmpty),
              (history, "history", kOmitEmpty), (sources, "sources", kAlways))

} // namespace vantor::apitypes
