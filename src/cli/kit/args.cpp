/*
 * Checks the number of positional arguments and, on a wrong count, builds a message from the
 * command's own use line and its place in the command tree.
 */
#include "cli/kit/args.h"

#include "base/text.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

std::string argumentName(const cmdline::Command &command) {
  // With use "delete NAME" the second word gives "NAME"; a use line of one word falls back to the
  // same placeholder.
  auto words = text::fields(command.use);
  return words.size() >= 2 ? words[1] : "NAME";
}

// "\n  the names are in: <path>" for each available list command beside `command`.
std::string listHints(const cmdline::Command &command) {
  std::string hints;
  // A root command has no parent and so no siblings to search.
  if (command.parent() == nullptr) return hints;
  for (const cmdline::Command *sibling : command.parent()->sortedCommands()) {
    const std::string name = sibling->name();
    if ((name == "list" || name == "ls") && sibling->isAvailable()) {
      hints += "\n  the names are in: " + sibling->commandPath();
    }
  }
  return hints;
}

} // namespace

Status requireOneArg(const cmdline::Command &command, const std::vector<std::string> &args) {
  if (args.size() == 1) return {};
  const std::string name = argumentName(command);
  // Two arguments to a "delete NAME" command give "takes exactly one NAME, got 2"; none gives
  // "missing NAME".
  std::string message = args.empty()
                            ? fmt::format("missing {}: {} needs it as its first argument", name,
                                          command.commandPath())
                            : fmt::format("too many arguments: {} takes exactly one {}, got {}",
                                          command.commandPath(), name, args.size());
  message += "\n  usage: " + command.useLine();
  message += listHints(command);
  return fail(std::move(message));
}

Status requireAtMostOneArg(const cmdline::Command &command, const std::vector<std::string> &args) {
  if (args.size() <= 1) return {};
  // Shows the bare use text and adds no list hint, unlike requireOneArg.
  return failf("too many arguments: {} takes at most one, got {}\n  usage: {}",
               command.commandPath(), args.size(), command.use);
}

} // namespace vantor::cli
