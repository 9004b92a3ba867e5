// Pods: the running containers of placements and training jobs, and their metrics.
#include "apitypes/pod.h"

#include "base/duration.h"
#include "client/client.h"
#include "client/collection.h"
#include "client/page_walks.h"

namespace vantor::client {

namespace {

using apitypes::Pod;

constexpr Collection<Pod> kPods{"/v1/pods"};

std::string metricsPath(std::string_view pod) {
  // Shared by both metrics calls, so that they differ only in the window parameter.
  return kPods.item(pod) + "/metrics";
}

} // namespace

Result<std::vector<Pod>> Client::ListPods(const Context &ctx,
                                          const PodListOptions &selectors) const {
  // Uses the same path and selectors as eachPod, so both walk the same list; here the pages end up
  // in one vector.
  return listAll<Pod>(ctx, *this, kPods.path, selectors.query());
}

Status eachPod(const Client &client, const Context &ctx, const PodListOptions &selectors,
               const PageSink<Pod> &sink) {
  return eachPage<Pod>(ctx, client, kPods.path, selectors.query(), sink);
}

Result<apitypes::Page<Pod>> Client::ListPodsPage(const Context &ctx,
                                                 const PodListOptions &selectors,
                                                 const ListOptions &options) const {
  // A copy, because the caller's options are const; limit and cursor carry over unchanged.
  ListOptions merged = options;
  // The selectors come first under a shared key: placement "a" with a placement filter "b" is sent
  // as a, then b.
  merged.filters = mergeFilters(selectors.query(), options.filters);
  return kPods.page(ctx, *this, merged);
}

Result<apitypes::PodMetrics> Client::PodMetrics(const Context &ctx, std::string_view name) const {
  return call<apitypes::PodMetrics>(*this, ctx, "GET", metricsPath(name));
}

Result<apitypes::PodMetrics> Client::PodMetricsWindow(const Context &ctx, std::string_view name,
                                                      Duration window) const {
  // A window of zero or less asks without the parameter, as PodMetrics does.
  if (window <= Duration::zero()) return PodMetrics(ctx, name);
  // A window of 15 minutes goes out as window=15m0s.
  return call<apitypes::PodMetrics>(
      *this, ctx, "GET", withQuery(metricsPath(name), {{"window", {formatDuration(window)}}}));
}

} // namespace vantor::client
