// Reading one flag word ("--name=value", "--name", "-abc", "-ovalue") against the flags a command
// sees, without changing any flag. Parsing, command lookup and completion all read words this way.
#pragma once

#include "base/error.h"
#include "cmdline/command.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cmdline {

struct FlagSetting {
  Flag *flag;
  std::string value;
};

struct FlagWord {
  // Occurrences complete within the word ("--name=v", "-ov", bools).
  std::vector<FlagSetting> settings;
  // The flag whose value is the next word ("--server URL", "-o json"), or null.
  Flag *awaitsValue = nullptr;
  // How that flag was written, for "flag needs an argument: %s" ("--server", "'o' in -o").
  std::string awaitingSpelling;
  // An unknown flag or bad flag syntax; `settings` then holds what came before it.
  std::optional<Error> error;
  bool unknownFlag = false;
};

// True for words that name flags: "-x...", "--x..." (not "-" and not "--").
bool isFlagWord(std::string_view word);

FlagWord readFlagWord(std::string_view word, const Command &scope);

} // namespace vantor::cmdline
