/*
 * Registers two superseded flags, bound by address to the caller's variables, which must therefore
 * outlive parsing. Both share one deprecation message, so they point to the same replacement.
 */
#include "cli/kit/unit_flags.h"

namespace vantor::cli {

namespace {

constexpr const char *kFlavorDeprecation = "use --flavor (vantor flavor list)";

} // namespace

void addDeprecatedUnitFlags(cmdline::FlagSet &flags, std::string &gpuClass, std::int32_t &units) {
  flags.addString(&gpuClass, "gpu-class", "", "", "DEPRECATED: ledger unit class - use --flavor")
      .deprecated = kFlavorDeprecation;
  flags.addInt32(&units, "units", "", 0, "DEPRECATED: unit count - use --flavor").deprecated =
      kFlavorDeprecation;
}

} // namespace vantor::cli
