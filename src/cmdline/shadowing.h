// Own flags that replace an inherited persistent flag on one command.
#pragma once

#include "base/text.h"
#include "cmdline/command.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantor::cmdline {

// The annotation that lists (comma-separated) the inherited persistent flags a command replaces
// with an own flag of the same name. On that command the inherited flag is not available at all,
// neither by its name nor by its shorthand, and help lists only the own flag.
inline constexpr const char *kShadowsAnnotation = "cmdline/shadows";

// Whether `flag`, an ancestor's persistent flag, is replaced on `command` by an own flag.
inline bool shadows(const Command &command, const Flag &flag) {
  const auto found = command.annotations.find(kShadowsAnnotation);
  if (found == command.annotations.end()) return false;
  const std::vector<std::string> names = text::split(found->second, ",");
  if (std::find(names.begin(), names.end(), flag.name) == names.end()) return false;
  const Flag *own = command.flags().lookup(flag.name);
  return own != nullptr && own != &flag;
}

} // namespace vantor::cmdline
