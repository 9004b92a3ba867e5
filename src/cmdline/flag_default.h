// How help and manual pages show a flag's default.
#pragma once

#include "cmdline/flag.h"

#include <string>

namespace vantor::cmdline {

// The default as help shows it (strings quoted), or empty when it is the zero value of its type.
std::string defaultForHelp(const Flag &flag);

} // namespace vantor::cmdline
