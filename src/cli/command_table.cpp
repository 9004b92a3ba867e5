/*
 * Holds the command table and the functions that turn it into a working command tree. The same
 * rows are read twice: addTopLevelCommands calls the factories and hands the results to the root,
 * then applyCommandProperties looks each path up in the finished tree and sets annotations and
 * completion there. That order is required, because a path can only be found once its top-level
 * command has been added. liveCompletedCommands reads the built-in table directly, without needing
 * a tree.
 */
#include "cli/command_table.h"

#include "base/text.h"
#include "cli/billing/batch.h"
#include "cli/billing/reservation.h"
#include "cli/billing/usage.h"
#include "cli/catalog/adapter.h"
#include "cli/catalog/agent.h"
#include "cli/catalog/engine.h"
#include "cli/catalog/examples.h"
#include "cli/catalog/flavor.h"
#include "cli/catalog/gpuclass.h"
#include "cli/catalog/model.h"
#include "cli/catalog/model_store.h"
#include "cli/data/data.h"
#include "cli/identity/access.h"
#include "cli/identity/admin.h"
#include "cli/identity/context.h"
#include "cli/identity/control_token.h"
#include "cli/identity/credential.h"
#include "cli/identity/domain.h"
#include "cli/identity/history.h"
#include "cli/identity/key.h"
#include "cli/identity/login.h"
#include "cli/identity/secret.h"
#include "cli/identity/workspace.h"
#include "cli/placement/placement.h"
#include "cli/pod/pod.h"
#include "cli/stack/describe.h"
#include "cli/stack/stack.h"
#include "cli/tools/doctor.h"
#include "cli/tools/man_pages.h"
#include "cli/tools/mcp.h"
#include "cli/tools/update.h"
#include "cli/tools/version.h"
#include "cli/train/train.h"

#include <array>

namespace vantor::cli {

namespace {

using enum LiveNames;

// A row with a factory creates a command; a row without one only marks a subcommand that the
// factory of its group has already built. A new subcommand therefore needs a row only when it
// departs from the defaults, while a new top-level command needs one to exist at all. Properties
// set on a group reach further down: "data" is marked as printing no records, so its subcommands
// have no rows of their own. Designated initializers must follow the member order of CommandEntry:
// path, factory, local, printsRecords, firstArgument.
constexpr std::array kCommands = std::to_array<CommandEntry>({
    {.path = "login", .factory = newLoginCommand, .printsRecords = false},
    {.path = "logout", .factory = newLogoutCommand, .local = true, .printsRecords = false},
    {.path = "context", .factory = newContextCommand, .local = true},
    {.path = "context use", .local = true, .printsRecords = false, .firstArgument = contexts},
    {.path = "context rename", .local = true, .printsRecords = false, .firstArgument = contexts},
    {.path = "context delete", .local = true, .printsRecords = false, .firstArgument = contexts},

    {.path = "placement", .factory = newPlacementCommand},
    {.path = "placement show", .firstArgument = placements},
    {.path = "placement status", .printsRecords = false, .firstArgument = placements},
    {.path = "placement logs", .printsRecords = false, .firstArgument = placements},
    {.path = "placement update", .firstArgument = placements},
    {.path = "placement delete", .printsRecords = false, .firstArgument = placements},
    {.path = "placement restart", .firstArgument = placements},
    {.path = "placement resume", .firstArgument = placements},
    {.path = "placement suspend", .firstArgument = placements},
    {.path = "placement rollback", .firstArgument = placements},

    {.path = "pod", .factory = newPodCommand},
    {.path = "pod logs", .printsRecords = false, .firstArgument = pods},
    {.path = "pod metrics", .firstArgument = pods},
    {.path = "pod exec", .printsRecords = false, .firstArgument = pods},
    {.path = "pod shell", .printsRecords = false, .firstArgument = pods},
    {.path = "pod tunnel", .printsRecords = false, .firstArgument = pods},
    {.path = "pod port-forward", .printsRecords = false, .firstArgument = pods},
    {.path = "pod cp", .printsRecords = false},

    {.path = "train", .factory = newTrainCommand},
    {.path = "train submit", .printsRecords = false},
    {.path = "train show", .firstArgument = trainingJobs},
    {.path = "train logs", .printsRecords = false, .firstArgument = trainingJobs},
    {.path = "train watch", .printsRecords = false, .firstArgument = trainingJobs},
    {.path = "train cancel", .printsRecords = false, .firstArgument = trainingJobs},
    {.path = "train artifact", .firstArgument = trainingJobs},

    {.path = "reservation", .factory = newReservationCommand},
    {.path = "reservation show", .firstArgument = rooms},
    {.path = "reservation delete", .printsRecords = false, .firstArgument = rooms},

    {.path = "adapter", .factory = newAdapterCommand},
    {.path = "adapter show", .firstArgument = adapters},
    {.path = "adapter delete", .printsRecords = false, .firstArgument = adapters},

    {.path = "agent", .factory = newAgentCommand},
    {.path = "agent show", .firstArgument = agents},
    {.path = "agent delete", .printsRecords = false, .firstArgument = agents},

    {.path = "key", .factory = newKeyCommand},
    {.path = "key delete", .printsRecords = false},

    {.path = "control-token", .factory = newControlTokenCommand},
    {.path = "control-token delete", .printsRecords = false},

    {.path = "model", .factory = newModelCommand},
    {.path = "model delete", .printsRecords = false},

    {.path = "model-store", .factory = newModelStoreCommand},
    {.path = "model-store delete", .printsRecords = false, .firstArgument = modelStores},

    {.path = "credential", .factory = newCredentialCommand},
    {.path = "credential delete", .printsRecords = false, .firstArgument = credentials},

    {.path = "secret", .factory = newSecretCommand},
    {.path = "secret get", .firstArgument = secrets},
    {.path = "secret delete", .printsRecords = false, .firstArgument = secrets},

    {.path = "domain", .factory = newDomainCommand},
    {.path = "domain get", .firstArgument = domains},
    {.path = "domain unbind", .printsRecords = false, .firstArgument = domains},

    {.path = "access", .factory = newAccessCommand},

    {.path = "flavor", .factory = newFlavorCommand},
    {.path = "flavor slots", .firstArgument = flavors},

    {.path = "gpu-class", .factory = newGPUClassCommand},
    {.path = "engine", .factory = newEngineCommand},
    {.path = "usage", .factory = newUsageCommand},
    {.path = "history", .factory = newHistoryCommand},
    {.path = "data", .factory = newDataCommand, .printsRecords = false},
    {.path = "workspace", .factory = newWorkspaceCommand},
    {.path = "mcp", .factory = newMcpCommand, .printsRecords = false},

    {.path = "batch", .factory = newBatchCommand},
    {.path = "batch cancel", .printsRecords = false},

    {.path = "examples", .factory = newExamplesCommand},
    {.path = "examples show", .firstArgument = examples},

    {.path = "apply", .factory = newApplyCommand},
    {.path = "describe", .factory = newDescribeCommand},
    {.path = "delete", .factory = newDeleteCommand},
    {.path = "admin", .factory = newAdminCommand, .local = true, .printsRecords = false},
    // doctor asks the server for its version itself.
    {.path = "doctor", .factory = newDoctorCommand, .local = true, .printsRecords = false},
    {.path = "version", .factory = newVersionCommand, .local = true, .printsRecords = false},
    {.path = "update", .factory = newUpdateCommand, .local = true},
    {.path = "__man-pages", .factory = newManPagesCommand, .local = true, .printsRecords = false},
});

// Walks down from the root one word at a time: "pod logs" looks up "pod" below the root, then
// "logs" below that result. A path without words would return the root itself.
cmdline::Command *commandAt(cmdline::Command &root, std::string_view path) {
  cmdline::Command *command = &root;
  for (const std::string &word : text::fields(path)) {
    command = command->find(word);
    // Stops at the first word that is not found, since the next step would call find through a
    // null pointer. The caller reports the path as unresolved.
    if (command == nullptr) return nullptr;
  }
  return command;
}

// Writes an annotation only when the property departs from its default and never removes one, so
// running it with a changed row on the same tree leaves the earlier mark in place.
void apply(const CommandEntry &entry, cmdline::Command &command, RootOptions &options) {
  if (entry.local) command.annotations[kLocalAnnotation] = "true";
  if (!entry.printsRecords) command.annotations[kNoRecordsAnnotation] = "true";
  // Called for every row, also for those whose firstArgument is none. `options` is passed by
  // reference and belongs to the caller.
  completeFirstArgument(command, entry.firstArgument, options);
}

} // namespace

// The span refers to a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const CommandEntry> commandTable() {
  return kCommands;
}

void addTopLevelCommands(cmdline::Command &root, RootOptions &options,
                         std::span<const CommandEntry> table) {
  for (const CommandEntry &entry : table) {
    // Rows without a factory are skipped here; their commands arrive inside the group that a
    // factory returns. Ownership of the built command moves into the root. The factories receive
    // `options` by reference and their run handlers may hold on to it, as those of the data and
    // access commands do, so it must outlive the tree.
    if (entry.factory != nullptr) root.add(entry.factory(options));
  }
}

// Handles every row even after one fails to resolve, so a single call reports all bad paths
// together. The table is a parameter, so other rows than the built-in ones can be applied too.
std::vector<std::string_view> applyCommandProperties(cmdline::Command &root, RootOptions &options,
                                                     std::span<const CommandEntry> table) {
  std::vector<std::string_view> unresolved;
  for (const CommandEntry &entry : table) {
    if (cmdline::Command *command = commandAt(root, entry.path)) {
      apply(entry, *command, options);
    } else {
      // Stores a view, not a copy: the result stays valid only as long as the text behind the
      // table's paths does. For the built-in table these are string literals.
      unresolved.push_back(entry.path);
    }
  }
  return unresolved;
}

std::vector<std::string> liveCompletedCommands() {
  std::vector<std::string> paths;
  for (const CommandEntry &entry : kCommands) {
    // "context use" is listed because it names contexts, while "login" is left out because its
    // firstArgument keeps the default none. The paths are copied into strings, in table order.
    if (entry.firstArgument != LiveNames::none) paths.emplace_back(entry.path);
  }
  return paths;
}

} // namespace vantor::cli
