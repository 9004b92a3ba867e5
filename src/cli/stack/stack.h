// Stack planning and execution: one plan entry per object of a stack file (create, update,
// unchanged or needs-recreate; delete, absent or not-in-stack when tearing down), the partial
// diff against the server, the printed plan, and the walk over the kinds in their fixed order
// with the objects of one kind handled at the same time. Also the apply and delete commands.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/json_value.h"
#include "apitypes/placement.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/kit/options.h"
#include "cli/stack/file.h"
#include "cmdline/command.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantor::cli {

// One plan entry.
struct StackObject {
  std::string kind;
  std::string name;
  std::string action;
  std::vector<std::string> changes;
  apitypes::Json rendered; // what a create would send, secret values masked
  std::optional<apitypes::PlacementPatch> patch;
  std::string problem;
  // Performs the planned change; empty when there is nothing to do.
  std::function<Status(const Context &)> run;
};
VANTOR_FIELDS(StackObject, (kind, "kind", kAlways), (name, "name", kAlways),
              (action, "action", kAlways), (changes, "changes", kOmitEmpty),
              (rendered, "rendered", kOmitEmpty), (patch, "patch", kOmitEmpty),
              (problem, "problem", kOmitEmpty))

// The server's record, none when it answers 404, or the read's error.
template <class Record> Result<std::optional<Record>> readIfExists(Result<Record> read) {
  if (read) return std::optional<Record>(std::move(*read));
  if (client::isNotFound(read.error())) return std::optional<Record>();
  return fail(read.error());
}

// The kinds in the order every walk over a stack takes, and the order of tearing down.
const std::vector<std::string> &stackKinds();
const std::vector<std::string> &stackKindsReversed();

// Runs `operation` on every object of each kind, the objects of one kind at the same time,
// kind after kind. Errors are recorded as "<kind>/<name>: <error>"; after a kind with an error
// no later kind is visited. The result joins the recorded errors sorted by their text.
Status forEachKind(std::vector<StackObject> &objects, const std::vector<std::string> &kinds,
                   const std::function<Status(StackObject &)> &operation);

// The change lines between the fields `want` sets and `have`, sorted.
std::vector<std::string> subsetDiff(const apitypes::Json &want, const apitypes::Json &have);

// Compares an existing placement with the file's (its labels already merged): mutable fields
// become an update with a patch, any other set field that differs a needs-recreate.
void planPlacement(StackObject &entry, const apitypes::Placement &want,
                   const apitypes::Placement &have, const ServingListKeys &given);

// "nothing was applied:" with a line per needs-recreate entry or problem; none when clean.
Status planProblems(const std::vector<StackObject> &entries);

// The plan as text: the heading, a row per entry and, in a dry run, what would be sent.
std::string planText(const std::string &stackName, const std::vector<StackObject> &entries,
                     bool dryRun);

// The state one stack command works on.
struct StackRun {
  StackFile st;
  client::ClientPtr c;
  std::shared_ptr<SecretStore> secrets;
  Lookup lookup;
  std::vector<ServingListKeys> servingKeys;

  // One entry per item (kind and name only): kinds in order, file order within a kind.
  std::vector<StackObject> objects() const;
  // Reads the server's objects and decides what apply would do; changes nothing (a dry run
  // asks the server to validate new placements).
  Result<std::vector<StackObject>> plan(const Context &ctx, bool dryRun) const;
  // What delete would do: agents first, secrets last.
  Result<std::vector<StackObject>> deletePlan(const Context &ctx) const;
};

Result<StackRun> newStackRun(const RootOptions &options, const std::string &path,
                             const std::string &envFile, StackUse use = StackUse::Apply);

// Runs the entries' operations kind by kind (in reverse order when deleting); a delete that
// finds the object gone marks it absent. Failures land in the entries' problems.
Status execute(const Context &ctx, std::vector<StackObject> &entries, bool deleting);

// The flags every stack command takes: --file (required) and --env-file.
struct StackFileFlags {
  std::string file;
  std::string envFile;
};
void addStackFileFlags(cmdline::Command &command, StackFileFlags &flags);

std::unique_ptr<cmdline::Command> newApplyCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newDeleteCommand(RootOptions &options);

} // namespace vantor::cli
