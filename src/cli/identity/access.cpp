/*
 * Shows and edits the workspace's list of allowed source networks. The four editing commands share
 * one path, runChange, and differ only in the function that computes the new list from the current
 * one and the arguments. That function sees normalised arguments and makes no request itself, so
 * its errors end the command before anything is written. Showing and editing both finish in
 * printAccess, which gives them the same output.
 */
#include "cli/identity/access.h"

#include "apitypes/source_ranges.h"
#include "base/text.h"
#include "cli/kit/output.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace vantor::cli {

namespace {

using apitypes::WorkspaceAccess;
using RangeList = std::vector<std::string>;

const char *kAccessLong =
    R"(Restrict the browser surfaces of your workspace - chat, the admin UI, the
portal, Coder and the gateway's management routes - to the networks named.
The OpenAI API (/v1) stays reachable from anywhere; your key
protects it. An empty list means reachable from anywhere.

Enter PUBLIC addresses: the egress of your office or VPN as the internet sees
it (a private VPN range never reaches the platform). The control plane is not
behind the list, so a browser lock-out is fixed from the command line.

Moving to a new network without a gap: add the new range first, switch, then
remove the old one.)";

// The new list from the current one and the command's normalised arguments.
using ChangeRanges = std::function<Result<RangeList>(const RangeList &, const RangeList &)>;

// Structured output prints the record as received; the sentences of accessText appear only when
// printStructured reports that it printed nothing.
Status printAccess(const RootOptions &options, cmdline::CommandRun &run,
                   const WorkspaceAccess &access) {
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, access));
  if (printed) return {};
  return writeText(run.out, accessText(access));
}

Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const WorkspaceAccess access, client->WorkspaceAccess(cmdContext(run)));
  return printAccess(options, run, access);
}

// Reads the list, changes it and writes it back at the revision it was read at, so that a
// change made in between is refused by the server rather than overwritten.
Status runChange(const RootOptions &options, const ChangeRanges &change, cmdline::CommandRun &run) {
  // Checked before a client is created, so a mistyped range fails without a request. The commands
  // that take ranges ask for at least one argument; clear arrives here with none.
  VANTOR_TRY_ASSIGN(const RangeList ranges, apitypes::normalizeSourceRanges(run.args));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  VANTOR_TRY_ASSIGN(const WorkspaceAccess current, client->WorkspaceAccess(ctx));
  WorkspaceAccess next;
  // Computes the list from what the server just returned. An error, such as a range that is not on
  // the list, leaves before the write, so the stored list stays as it was.
  VANTOR_TRY_ASSIGN(next.sourceRanges, change(current.sourceRanges, ranges));
  // Without the revision the server could not tell that the list had changed since it was read.
  // Only this and the ranges are filled in; the other fields of `next` keep their defaults.
  next.revision = current.revision;
  VANTOR_TRY_ASSIGN(const WorkspaceAccess stored, client->SetWorkspaceAccess(ctx, next));
  // Prints the server's reply and not `next`, which carries no caller or public paths. The "you:"
  // line therefore follows the list as stored.
  return printAccess(options, run, stored);
}

// The normalised form of a stored entry, for matching; the text itself when it does not
// normalise (it can then only match itself).
std::string matchForm(const std::string &entry) {
  return apitypes::normalizeSourceRange(entry).value_or(entry);
}

// Supplies the shared run handler only; the caller still has to set the name, help and argument
// check. `options` is held by reference and must outlive the command, while `change` is moved into
// the handler.
std::unique_ptr<cmdline::Command> changeCommand(RootOptions &options, ChangeRanges change) {
  auto command = std::make_unique<cmdline::Command>();
  command->run = [&options, change = std::move(change)](cmdline::CommandRun &run) {
    return runChange(options, change, run);
  };
  return command;
}

} // namespace

std::string accessText(const WorkspaceAccess &access) {
  std::string text = access.sourceRanges.empty()
                         ? std::string("allowed:   everyone (no allowlist)\n")
                         : fmt::format("allowed:   {}\n", text::join(access.sourceRanges, ", "));
  text +=
      fmt::format("open:      {} (your key protects it)\n", text::join(access.publicPaths, ", "));
  // An unknown caller address drops the line altogether, since without an address neither "inside"
  // nor "OUTSIDE" could be shown for it.
  if (!access.caller.empty()) {
    text += fmt::format("you:       {} ({})\n", access.caller,
                        access.callerAllowed
                            ? "inside"
                            : "OUTSIDE - your browser here no longer reaches chat and admin UI");
  }
  return text;
}

// Appends the new ranges to the current ones and normalises the joined list, so stored entries
// pass through the same rules as new ones and an error in the result is returned to runChange.
Result<RangeList> addedRanges(const RangeList &current, const RangeList &ranges) {
  RangeList combined = current;
  combined.insert(combined.end(), ranges.begin(), ranges.end());
  return apitypes::normalizeSourceRanges(combined);
}

// Expects `ranges` in normalised form, as runChange passes them; a range spelled differently would
// not match. Removal is all or nothing: with A and B stored, removing B and C fails on C and B
// stays as well.
Result<RangeList> removedRanges(const RangeList &current, const RangeList &ranges) {
  // Runs parallel to `current`: the form at index i belongs to the entry at index i, which the
  // loop below relies on.
  RangeList currentForms;
  currentForms.reserve(current.size());
  for (const std::string &entry : current)
    currentForms.push_back(matchForm(entry));
  for (const std::string &range : ranges) {
    if (std::find(currentForms.begin(), currentForms.end(), range) == currentForms.end())
      return failf("{} is not on the list", range);
  }
  RangeList kept;
  for (std::size_t i = 0; i < current.size(); ++i) {
    // Compares the normalised form but keeps the original text, so the remaining entries go back
    // as they were stored.
    if (std::find(ranges.begin(), ranges.end(), currentForms[i]) == ranges.end())
      kept.push_back(current[i]);
  }
  // An empty list means open to everyone, the opposite of what removing a network suggests. With A
  // and B stored, removing B keeps A, while removing both is refused.
  if (kept.empty()) {
    return fail("that empties the list and opens chat and admin UI to everyone - use 'vantor "
                "access clear' if you mean it");
  }
  return kept;
}

std::unique_ptr<cmdline::Command> newAccessShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show";
  command->aliases = {"get", "list", "ls"};
  command->shortHelp = "Show the allowlist and the address you call from";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newAccessAddCommand(RootOptions &options) {
  auto command = changeCommand(options, addedRanges);
  command->use = "add CIDR...";
  command->shortHelp = "Allow more networks";
  command->example = "  vantor access add 203.0.113.0/24 198.51.100.7";
  command->validateArgs = cmdline::args::atLeast(1);
  return command;
}

std::unique_ptr<cmdline::Command> newAccessRemoveCommand(RootOptions &options) {
  auto command = changeCommand(options, removedRanges);
  command->use = "remove CIDR...";
  command->aliases = {"rm", "delete"};
  command->shortHelp = "Stop allowing networks";
  command->validateArgs = cmdline::args::atLeast(1);
  return command;
}

std::unique_ptr<cmdline::Command> newAccessSetCommand(RootOptions &options) {
  // Ignores the current list, yet runChange still reads it first for the revision, so a
  // replacement is tied to the state it was read at too.
  auto command =
      changeCommand(options, [](const RangeList &, const RangeList &ranges) -> Result<RangeList> {
        return ranges;
      });
  command->use = "set CIDR...";
  command->shortHelp = "Replace the whole allowlist";
  command->validateArgs = cmdline::args::atLeast(1);
  return command;
}

std::unique_ptr<cmdline::Command> newAccessClearCommand(RootOptions &options) {
  // Returns the empty list directly and so bypasses the refusal in removedRanges. This is the
  // deliberate way to open the surfaces to everyone.
  auto command =
      changeCommand(options, [](const RangeList &, const RangeList &) -> Result<RangeList> {
        return RangeList{};
      });
  command->use = "clear";
  command->shortHelp = "Empty the allowlist: browser surfaces reachable from anywhere";
  command->validateArgs = cmdline::args::none();
  return command;
}

std::unique_ptr<cmdline::Command> newAccessCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "access";
  group->aliases = {"allowlist"};
  group->shortHelp = "Which networks reach your chat, admin UI and portal (source allowlist)";
  group->longHelp = kAccessLong;
  group->add(newAccessShowCommand(options));
  group->add(newAccessAddCommand(options));
  group->add(newAccessRemoveCommand(options));
  group->add(newAccessSetCommand(options));
  group->add(newAccessClearCommand(options));
  return group;
}

} // namespace vantor::cli
