// The unit class and count an order was sized by before capacity flavors superseded them.
#pragma once

#include "cmdline/flag.h"

#include <cstdint>
#include <string>

namespace vantor::cli {

// Registers the deprecated --gpu-class and --units on `flags`, both pointing to --flavor.
void addDeprecatedUnitFlags(cmdline::FlagSet &flags, std::string &gpuClass, std::int32_t &units);

} // namespace vantor::cli
