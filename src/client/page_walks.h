// Walks over every page of a collection that hand each page to a sink as it arrives, so a
// caller can print the items (or drop them) before the next page is read: a long list in
// memory bounded by one page. Each reads the pages as the matching "List<Collection>" does.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "client/page.h"

#include <functional>
#include <vector>

namespace vantor::apitypes {
struct Placement;
struct Pod;
struct TrainingJob;
} // namespace vantor::apitypes

namespace vantor::client {

class Client;

// Takes the items of one page; an error ends the walk with it.
template <class T> using PageSink = std::function<Status(std::vector<T> &&items)>;

Status eachPlacement(const Client &client, const Context &ctx,
                     const PageSink<apitypes::Placement> &sink);
Status eachPod(const Client &client, const Context &ctx, const PodListOptions &selectors,
               const PageSink<apitypes::Pod> &sink);
Status eachTrainingJob(const Client &client, const Context &ctx,
                       const PageSink<apitypes::TrainingJob> &sink);

} // namespace vantor::client
