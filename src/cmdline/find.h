// Selecting the command that the words name.
#pragma once

#include "cmdline/command.h"

#include <optional>
#include <string>
#include <vector>

namespace vantor::cmdline {

struct FoundCommand {
  Command *command = nullptr;
  // The words without those that named the command path.
  std::vector<std::string> words;
  // The first positional word (before "--") that named no child of `command`.
  std::optional<std::string> strayWord;
};

// Walks down from `root`: at each level the first positional word selects a child by name or
// alias. Flags may stand anywhere; a flag that takes a value skips the next word, and so does
// an unknown "--name" or "-x" (its own command may know it). "--" ends the walk. Like
// Command::find, it hands out the tree's commands for modification.
FoundCommand findCommand(const Command &root, std::vector<std::string> words);

} // namespace vantor::cmdline
