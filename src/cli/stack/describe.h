// The live state of every object of a stack file as one group: phase, where a placement or
// adapter is called, and the hourly price of the capacity a placement holds.
#pragma once

#include "apitypes/fields.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/kit/options.h"
#include "cli/stack/stack.h"
#include "cmdline/command.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

// One row of describe.
struct StackEntry {
  std::string kind;
  std::string name;
  std::string phase; // the server's phase, or "absent", "Present", "unknown", "-"
  std::string endpoint;
  std::optional<double> eurPerHour;
  std::string message;
};
VANTOR_FIELDS(StackEntry, (kind, "kind", kAlways), (name, "name", kAlways),
              (phase, "phase", kAlways), (endpoint, "endpoint", kOmitEmpty),
              (eurPerHour, "eurPerHour", kOmitEmpty), (message, "message", kOmitEmpty))

// Probes every object of the stack, kind by kind; `prices` maps flavor names to EUR per hour.
Result<std::vector<StackEntry>> describe(const StackRun &run, const Context &ctx,
                                         const std::map<std::string, double> &prices);

// The table of describe, with the closing sum when any row has a price.
std::string describeText(const std::string &stackName, const std::vector<StackEntry> &entries);

std::unique_ptr<cmdline::Command> newDescribeCommand(RootOptions &options);

} // namespace vantor::cli
