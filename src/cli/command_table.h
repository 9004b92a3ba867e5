// The table of the program's commands: which top-level commands the root adds, in what order
// (the order help and completion list them in), and what the root sets on every command it
// names.
#pragma once

#include "cli/kit/options.h"
#include "cli/tools/completion.h"
#include "cmdline/command.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

using CommandFactory = std::unique_ptr<cmdline::Command> (*)(RootOptions &);

struct CommandEntry {
  // The words below the root: "login", "pod logs".
  std::string_view path;
  // Builds a top-level command with everything below it; null for a subcommand.
  CommandFactory factory = nullptr;
  // Never talks to the platform on its own account (or checks the server's version itself):
  // the version watch leaves it and everything below it alone.
  bool local = false;
  // False for streams, sessions, sentences and local set-up: -o json changes nothing there, so
  // --jq is refused instead of ignored (here and everywhere below).
  bool printsRecords = true;
  // The objects whose names complete the first argument.
  LiveNames firstArgument = LiveNames::none;
};

// Every command the root builds or marks: each top-level command followed by the subcommands
// that carry a property.
std::span<const CommandEntry> commandTable();

// Adds the top-level commands of `table` below `root`, in table order.
void addTopLevelCommands(cmdline::Command &root, RootOptions &options,
                         std::span<const CommandEntry> table);

// Sets the properties of every entry on the command its path names, and returns the paths that
// name no command (a renamed or misspelt one), which keep nothing.
std::vector<std::string_view> applyCommandProperties(cmdline::Command &root, RootOptions &options,
                                                     std::span<const CommandEntry> table);

// The paths of the commands whose first argument completes to the names of server objects.
std::vector<std::string> liveCompletedCommands();

} // namespace vantor::cli
