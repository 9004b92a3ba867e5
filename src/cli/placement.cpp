/*
 * Assembles the placement command group and holds the small formatters that turn a placement's
 * phase, age and pod names into table cells. A dash stands for a value that is not there. The
 * current time is passed in rather than read here, so equal input gives equal text.
 */
#include "cli/placement.h"

#include "base/text.h"
#include "cli/placement_create.h"
#include "cli/placement_logs.h"
#include "cli/placement_show.h"
#include "cli/placement_update.h"
#include "cli/status_screen.h"

#include <fmt/format.h>

namespace vantor::cli {

// Subcommands such as create keep a reference to options, so it has to outlive the returned group.
std::unique_ptr<cmdline::Command> newPlacementCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "placement";
  group->aliases = {"placements", "mplace"};
  group->shortHelp = "Manage model placements (dedicated serving instances)";
  // Registration order: list, show, create, update, delete, logs, status, rollback, restart,
  // suspend, resume.
  group->add(newPlacementListCommand(options));
  group->add(newPlacementShowCommand(options));
  group->add(newPlacementCreateCommand(options));
  group->add(newPlacementUpdateCommand(options));
  group->add(newPlacementDeleteCommand(options));
  group->add(newPlacementLogsCommand(options));
  group->add(newPlacementStatusCommand(options));
  group->add(newPlacementRollbackCommand(options));
  group->add(newPlacementRestartCommand(options));
  group->add(newPlacementSuspendCommand(options));
  group->add(newPlacementResumeCommand(options));
  return group;
}

std::string phaseOf(const apitypes::Placement &placement) {
  if (!placement.status || placement.status->phase.empty()) return "-";
  return placement.status->phase;
}

// Rounds down to one unit: 90 seconds give 1m, 119 minutes give 1h. Days start at 48 hours, so 30
// hours still read 30h and 71 hours read 2d.
std::string ageSince(const std::optional<Timestamp> &t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (!t) return "-";
  const auto elapsed = now - t->time;
  const auto seconds = duration_cast<std::chrono::seconds>(elapsed).count();
  if (elapsed < minutes(1)) return fmt::format("{}s", seconds);
  if (elapsed < hours(1)) return fmt::format("{}m", duration_cast<minutes>(elapsed).count());
  const auto wholeHours = duration_cast<hours>(elapsed).count();
  if (elapsed < hours(48)) return fmt::format("{}h", wholeHours);
  return fmt::format("{}d", wholeHours / 24);
}

std::string podColumn(const std::vector<std::string> &names) {
  if (names.empty()) return "-";
  if (names.size() <= 2) return text::join(names, ",");
  // Shows two names and counts the rest: a, b, c and d give "a,b +2".
  return fmt::format("{},{} +{}", names[0], names[1], names.size() - 2);
}

} // namespace vantor::cli
