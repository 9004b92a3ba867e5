// Placements: the orders of serving instances and their lifecycle actions.
#include "apitypes/placement.h"

#include "client/client.h"
#include "client/collection.h"
#include "client/page_walks.h"

#include <string>

namespace vantor::client {

namespace {

using apitypes::Placement;
using apitypes::PlacementPatch;

// The item and action paths below are built from this constant; StreamPlacementLogs spells out the
// same path on its own, so the two must agree.
constexpr Collection<Placement> kPlacements{"/v1/model-placements"};

// Suspend and resume are updates that change nothing but the desired state.
PlacementPatch desiredStateOnly(std::string state) {
  PlacementPatch patch;
  patch.desiredState = std::move(state);
  return patch;
}

} // namespace

Result<std::vector<Placement>> Client::ListPlacements(const Context &ctx) const {
  return kPlacements.all(ctx, *this);
}

Status eachPlacement(const Client &client, const Context &ctx, const PageSink<Placement> &sink) {
  // Hands each page to the sink, where ListPlacements collects them all in one vector.
  return kPlacements.each(ctx, client, sink);
}

Result<apitypes::Page<Placement>> Client::ListPlacementsPage(const Context &ctx,
                                                             const ListOptions &options) const {
  return kPlacements.page(ctx, *this, options);
}

Result<Placement> Client::GetPlacement(const Context &ctx, std::string_view name) const {
  return kPlacements.get(ctx, *this, name);
}

Result<Placement> Client::CheckPlacementImage(const Context &ctx, std::string_view name) const {
  // The same item as in GetPlacement with one parameter added; the item path has no query yet, so
  // a plain "?" joins it.
  return call<Placement>(*this, ctx, "GET", kPlacements.item(name) + "?checkImage=true");
}

Result<Placement> Client::CreatePlacement(const Context &ctx, const Placement &placement) const {
  return kPlacements.create(ctx, *this, placement);
}

Result<apitypes::DryRunResult> Client::DryRunPlacement(const Context &ctx,
                                                       const Placement &placement) const {
  // The reply type is named because a dry run answers with its own record, not with a Placement.
  return kPlacements.dryRun<apitypes::DryRunResult>(ctx, *this, placement);
}

Result<Placement> Client::UpdatePlacement(const Context &ctx, std::string_view name,
                                          const PlacementPatch &patch) const {
  // Sends a PlacementPatch but decodes a whole Placement, so the request and reply types differ;
  // suspend and resume go through here too.
  return call<Placement>(*this, ctx, "PATCH", kPlacements.item(name), patch);
}

Result<Placement> Client::SuspendPlacement(const Context &ctx, std::string_view name) const {
  // One PATCH with desiredState "Suspended"; it returns with the server's reply and does not wait
  // for the instances to stop.
  return UpdatePlacement(ctx, name, desiredStateOnly("Suspended"));
}

Result<Placement> Client::ResumePlacement(const Context &ctx, std::string_view name) const {
  return UpdatePlacement(ctx, name, desiredStateOnly("Running"));
}

Result<Placement> Client::RestartPlacement(const Context &ctx, std::string_view name) const {
  // An action of its own under the item, sent without a body; isCreatePath does not match it, so
  // it does not count as a create.
  return call<Placement>(*this, ctx, "POST", kPlacements.item(name) + "/restart");
}

Result<Placement> Client::RollbackPlacement(const Context &ctx, std::string_view name) const {
  // Names no target to go back to; choosing it is left to the server.
  return call<Placement>(*this, ctx, "POST", kPlacements.item(name) + "/rollback");
}

Status Client::DeletePlacement(const Context &ctx, std::string_view name) const {
  return kPlacements.remove(ctx, *this, name);
}

} // namespace vantor::client
