// Setting a command's flags from its words.
#pragma once

#include "base/error.h"
#include "cmdline/command.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vantor::cmdline {

struct ParsedWords {
  std::vector<std::string> args; // positional words, those after "--" included
  int argsLenAtDash = -1;        // positional words before "--"; -1 without "--"
};

// Sets the flags `command` sees (own and inherited) from `words`; flags and positional words
// may be interspersed, and every word after "--" is positional. The use of a deprecated flag is
// reported on `err`.
Result<ParsedWords> parseFlags(const Command &command, const std::vector<std::string> &words,
                               std::ostream &err);

} // namespace vantor::cmdline
