// One secret value read from standard input, for commands that take a credential that way
// instead of on the command line (where it would land in the shell history).
#pragma once

#include "base/error.h"

#include <istream>
#include <string>
#include <string_view>

namespace vantor::cli {

// Reads up to the first newline (the end of input without one counts as the line), trims white
// space and returns the value; "no <what> on stdin" when nothing is left.
Result<std::string> readSecretLine(std::istream &in, std::string_view what);

} // namespace vantor::cli
