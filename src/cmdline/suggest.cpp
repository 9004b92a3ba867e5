#include "cmdline/suggest.h"

#include "base/text.h"
#include "cmdline/command_traits.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

namespace vantor::cmdline {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the classic dynamic programme: row[j] is the distance of a[0,i) to b[0,j).
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::optional<std::string> suggestCommand(const Command &command, std::string_view word) {
  constexpr std::size_t kMaxDistance = 2;
  // A word that names a child stood where no command can be named (after "--"): no hint.
  if (command.find(word) != nullptr) return std::nullopt;
  const std::string typed = text::toLower(word);
  std::optional<std::tuple<std::size_t, std::string>> best;
  for (const Command *child : command.sortedCommands()) {
    if (!isListedCommand(*child)) continue;
    std::vector<std::string> names = {child->name()};
    names.insert(names.end(), child->aliases.begin(), child->aliases.end());
    for (const auto &name : names) {
      const std::string lower = text::toLower(name);
      const bool prefix = text::hasPrefix(lower, typed);
      const std::size_t distance = editDistance(typed, lower);
      if (distance > kMaxDistance && !prefix) continue;
      // The start of a name is the strongest hint, then the fewest edits.
      const auto candidate = std::make_tuple(prefix ? 0 : distance, name);
      if (!best || candidate < *best) best = candidate;
    }
  }
  if (!best) return std::nullopt;
  return std::get<1>(*best);
}

std::optional<std::string> suggestFlag(const Command &command, std::string_view name) {
  constexpr std::size_t kMaxDistance = 2;
  constexpr std::size_t kShortestPrefix = 3;
  std::vector<const Flag *> flags = command.localFlags();
  const auto inherited = command.inheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  const std::string typed = text::toLower(name);
  // Edits in a short word change what it says: "in" is no typo of "env".
  const std::size_t allowed = std::min(kMaxDistance, typed.size() / 2);
  std::optional<std::tuple<std::size_t, std::string>> best;
  for (const Flag *flag : flags) {
    if (!flag->isVisible()) continue;
    const std::size_t distance = editDistance(typed, text::toLower(flag->name));
    const bool prefix = typed.size() >= kShortestPrefix && text::hasPrefix(flag->name, typed);
    if (distance > allowed && !prefix) continue;
    // A few edits point at the intended flag more surely than a shared start.
    const auto candidate =
        std::make_tuple(distance <= allowed ? distance : kMaxDistance + 1, flag->name);
    if (!best || candidate < *best) best = candidate;
  }
  if (!best) return std::nullopt;
  return std::get<1>(*best);
}

Error unknownCommandError(const Command &command, std::string_view word) {
  std::string message = fmt::format("unknown command {} for {}", text::quote(word),
                                    text::quote(command.commandPath()));
  if (auto suggestion = suggestCommand(command, word)) {
    message += fmt::format(" - did you mean {}?", text::quote(*suggestion));
  }
  return Error(std::move(message));
}

} // namespace vantor::cmdline
