// The `usage` command: requests, tokens and EUR from the billing ledger, and the GPU hours held.
#pragma once

#include "apitypes/usage.h"
#include "cli/kit/options.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newUsageCommand(RootOptions &options);

// The grouping axes of --by in their first order ("model" when blank): at most two of model,
// day, key and status, each counted once.
Result<std::vector<std::string>> usageAxes(std::string_view by);

// The extra axes of the GPU-hour rows from --gpu-by: day, product and order, each once;
// "flavor" is accepted and dropped because rows are always per flavor.
Result<std::vector<std::string>> usageGPUAxes(std::string_view gpuBy);

// The usage table's headers and rows for the given axes; TENANT leads when any row has one.
std::vector<std::string> usageHeaders(const apitypes::UsageReport &report,
                                      const std::vector<std::string> &axes);
std::vector<std::vector<std::string>> usageRows(const apitypes::UsageReport &report,
                                                const std::vector<std::string> &axes);

// The GPU-hour section: its table on `out` and its summary (or the unreadable-ledger note) on
// `err`; nothing when no capacity was held in the period.
Status printGPUHours(std::ostream &out, std::ostream &err, const apitypes::UsageReport &report,
                     const std::vector<std::string> &axes);

} // namespace vantor::cli
