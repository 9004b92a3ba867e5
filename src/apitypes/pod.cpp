/*
 * Looks up a metric series by a linear scan over the keys; the overload for an optional history
 * forwards to the other one.
 */
#include "apitypes/pod.h"

#include <algorithm>

namespace vantor::apitypes {

const MetricSeries *find(const PodMetricsHistory &history, std::string_view key) {
  auto found = std::ranges::find(history.series, key, &MetricSeries::key);
  return found == history.series.end() ? nullptr : &*found;
}

const MetricSeries *find(const std::optional<PodMetricsHistory> &history, std::string_view key) {
  return history ? find(*history, key) : nullptr;
}

} // namespace vantor::apitypes
