// `placement list`: every placement as a table with its pods, or as records for scripts.
#include "apitypes/pod.h"
#include "apitypes/profile.h"
#include "cli/kit/output.h"
#include "cli/kit/paging.h"
#include "cli/kit/record_text.h"
#include "cli/kit/table.h"
#include "cli/placement/placement.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Placement;

// Zero-based position of PHASE in the header list of renderPlacements (NAME is 0, FLAVOR is 4). A
// column inserted before PHASE must raise it; PODS is appended at the end and leaves it alone.
constexpr int kPhaseColumn = 5;

// The flavor, or the deprecated unit class and count it superseded ("h100 x2").
std::string flavorCell(const Placement &placement) {
  // The flavor wins even when the old class is also set; "-" appears only when both are empty.
  if (!placement.flavor.empty()) return placement.flavor;
  if (!placement.gpuClass.empty())
    return fmt::format("{} x{}", placement.gpuClass, placement.units);
  return "-";
}

// Cells follow the order of the headers in renderPlacements, and the pods cell is added under the
// same condition as the PODS header, so a row has seven or eight cells just as the header does.
TableRow placementRow(const Placement &placement, const std::optional<PodsByOrder> &pods,
                      std::chrono::system_clock::time_point now) {
  TableRow row{placement.name,
               orDash(placement.model),
               orDash(placement.servedName),
               apitypes::effectiveProfile(placement),
               flavorCell(placement),
               phaseOf(placement),
               ageSince(placement.createdAt, now)};
  if (pods) {
    // A placement that owns no pod has no map entry; the empty vector turns into "-" and keeps the
    // row as long as the others.
    const auto found = pods->find(placement.name);
    row.push_back(podColumn(found == pods->end() ? std::vector<std::string>{} : found->second));
  }
  return row;
}

Status renderPlacements(cmdline::CommandRun &run, const std::vector<Placement> &placements,
                        const std::optional<PodsByOrder> &pods) {
  std::vector<std::string> headers{"NAME", "MODEL", "SERVED", "PROFILE", "FLAVOR", "PHASE", "AGE"};
  if (pods) headers.push_back("PODS");
  // One clock reading for the whole table, so the ages of all rows are measured from the same
  // instant.
  const auto now = std::chrono::system_clock::now();
  return renderTable(
      run.out, headers,
      tableRows(placements,
                [&](const Placement &placement) { return placementRow(placement, pods, now); }),
      kPhaseColumn);
}

Status runList(const RootOptions &options, const PageFlags &pageFlags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  return printList<apitypes::PlacementList>(
      options.output, run, pageFlags,
      [&](const Context &ctx, int limit, const std::string &cursor) {
        return client->ListPlacementsPage(ctx, client::ListOptions{limit, cursor, {}});
      },
      [&](const Context &ctx, const client::PageSink<Placement> &sink) {
        return client::eachPlacement(*client, ctx, sink);
      },
      [&](const std::vector<Placement> &placements) {
        // The pods are requested only when this table callback runs, and an empty list passes
        // false, which saves the request.
        return renderPlacements(run, placements, podsByOrder(run, *client, !placements.empty()));
      });
}

} // namespace

std::optional<PodsByOrder> podsByOrder(const cmdline::CommandRun &run, const client::Client &client,
                                       bool wanted) {
  if (!wanted) return std::nullopt;
  // No placement selector is set, so one request serves the whole table instead of one per row.
  auto pods = client.ListPods(cmdContext(run), client::PodListOptions{});
  if (!pods) return std::nullopt; // the table is shown without pods
  PodsByOrder byOrder;
  for (const apitypes::Pod &pod : *pods) {
    // Pods with another kind of owner are left out; operator[] creates the vector on a placement's
    // first pod.
    if (pod.owner.kind == "placement") byOrder[pod.owner.name].push_back(pod.name);
  }
  return byOrder;
}

std::unique_ptr<cmdline::Command> newPlacementListCommand(RootOptions &options) {
  return pagedListCommand("List placements",
                          [&options](const PageFlags &pageFlags, cmdline::CommandRun &run) {
                            return runList(options, pageFlags, run);
                          });
}

} // namespace vantor::cli
