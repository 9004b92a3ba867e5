// "unknown command" errors with a "did you mean" hint, and the near flag of an unknown one.
#pragma once

#include "base/error.h"
#include "cmdline/command.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantor::cmdline {

// The edit distance between two texts (insertions, deletions, substitutions of bytes).
std::size_t editDistance(std::string_view a, std::string_view b);

// The name or alias of a listed child of `command` nearest to `word`: one that starts with
// `word`, else one within two edits (letter case ignored); among equals the first in
// alphabetical order. Nothing when `word` itself names a child.
std::optional<std::string> suggestCommand(const Command &command, std::string_view word);

// The long name of a visible flag of `command` (own or inherited) nearest to `name` (typed
// without dashes): one within two edits (at most one per two letters typed; letter case
// ignored), else one that starts with `name` when that is at least three letters; among equals
// the first in alphabetical order. Hidden and deprecated flags are never proposed.
std::optional<std::string> suggestFlag(const Command &command, std::string_view name);

// `unknown command "plaement" for "vantor" - did you mean "placement"?` (the hint only when a
// name is near).
Error unknownCommandError(const Command &command, std::string_view word);

} // namespace vantor::cmdline
