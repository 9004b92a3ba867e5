/*
 * Answers the status view's rendering calls with fixed or pass-through values: most give back an
 * empty string, list or value-initialised record, and the functions that take a single text return
 * it uncut and unpadded. No state is kept between calls, since the ring's methods ignore what they
 * are given.
 */
#include "cli/status_render.h"

namespace vantor::cli {

void SeriesRing::seed(const std::optional<apitypes::PodMetricsHistory> &) {}
void SeriesRing::sample(const std::optional<apitypes::PodMetrics> &) {}

std::string renderStatus(int, int, const StatusView &) {
  return {};
}
std::vector<ResourceRow> resourceRows(const StatusView &) {
  return {};
}
std::vector<std::string> resourceLines(int, const StatusView &) {
  return {};
}
// The result has five lines, all empty, whatever the width or view.
std::vector<std::string> gpuBand(int, const StatusView &) {
  return std::vector<std::string>(5);
}
std::string statusLine(const StatusView &) {
  return {};
}
std::string bar(std::int64_t, std::int64_t, int) {
  return {};
}
std::string sparkline(std::span<const double>, int, double) {
  return {};
}
// A negative row count is taken as 0, because converted to the vector's unsigned size it would
// become huge; rows = 3 gives three empty lines.
std::vector<std::string> brailleGraph(std::span<const double>, int, int rows, bool, double) {
  return std::vector<std::string>(rows > 0 ? rows : 0);
}
Gauge computeGauge(const apitypes::PodGPU &) {
  return {};
}
std::string gaugePercent(std::int64_t, std::int64_t) {
  return {};
}
VolumeRow volumeRow(const apitypes::PodMetrics &, bool) {
  return {};
}
std::string bookedPerReplica(const apitypes::PlacementResources &) {
  return {};
}
std::string downloadLine(const std::optional<apitypes::DownloadStatus> &, TimePoint) {
  return {};
}
std::string shortDuration(Duration) {
  return {};
}
std::string shortPodName(std::string_view name) {
  return std::string(name);
}
std::string pad(std::string_view text, int) {
  return std::string(text);
}
std::string silentSources(const apitypes::PodMetrics &) {
  return {};
}
std::string lastPercent(std::span<const double>) {
  return "-";
}
std::string lastMiB(std::span<const double>) {
  return "-";
}
// The index is 0 for an empty list too, so it is only valid to use after checking that there is a
// pod.
int defaultPodIndex(const std::vector<apitypes::Pod> &) {
  return 0;
}

} // namespace vantor::cli
