/*
 * Assembles the `placement` command group from its subcommands and formats the pods cell of the
 * list table. Each subcommand gets the same RootOptions by reference; the list and logs commands
 * capture that reference in their callbacks, so the options must outlive the returned group.
 */
#include "cli/placement/placement.h"

#include "base/text.h"
#include "cli/placement/create.h"
#include "cli/placement/logs.h"
#include "cli/placement/show.h"
#include "cli/placement/status_screen.h"
#include "cli/placement/update.h"

#include <fmt/format.h>

namespace vantor::cli {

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

std::string podColumn(const std::vector<std::string> &names) {
  if (names.empty()) return "-";
  if (names.size() <= 2) return text::join(names, ",");
  // At least three names get here, so both index reads are in range and the unsigned subtraction
  // can't wrap: three names give "+1".
  return fmt::format("{},{} +{}", names[0], names[1], names.size() - 2);
}

} // namespace vantor::cli
