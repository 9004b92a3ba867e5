// Usage reports: requests, tokens and cost per group, and the GPU time held.
#pragma once

#include "apitypes/fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Requests, both token counts and the cost are written even at 0, so an idle period shows explicit
// zeros; the other counters disappear at 0. The counts have 64 bits because token sums can pass
// the int32 limit of 2147483647. costEUR is a binary double, so compare sums of it with a
// tolerance.
struct UsageTotals {
  std::int64_t requests = 0;
  std::int64_t promptTokens = 0;
  std::int64_t completionTokens = 0;
  double costEUR = 0;
  std::int64_t failedRequests = 0;
  std::int64_t kvReroutes = 0;
  std::int64_t kvLostTokens = 0;
};
VANTOR_FIELDS(UsageTotals, (requests, "requests", kAlways), (promptTokens, "promptTokens", kAlways),
              (completionTokens, "completionTokens", kAlways), (costEUR, "costEUR", kAlways),
              (failedRequests, "failedRequests", kOmitEmpty),
              (kvReroutes, "kvReroutes", kOmitEmpty), (kvLostTokens, "kvLostTokens", kOmitEmpty))

// One group of the report; the group's values are those of its grouping keys.
struct UsageRow {
  // A report grouped by model and day fills those two keys and leaves tenant, keyAlias and status
  // empty, which keeps them out of the output.
  std::string tenant;
  std::string model;
  std::string day;
  std::string keyAlias;
  std::string status;
  std::int64_t requests = 0;
  std::int64_t promptTokens = 0;
  std::int64_t completionTokens = 0;
  std::string unit; // billing unit of non-token models
  // Counted in the row's unit, so quantities of rows with different units must not be added up.
  double quantity = 0;
  double costEUR = 0;
  std::int64_t failedRequests = 0;
  std::int64_t kvReroutes = 0;
  std::int64_t kvLostTokens = 0;
};
VANTOR_FIELDS(UsageRow, (tenant, "tenant", kOmitEmpty), (model, "model", kOmitEmpty),
              (day, "day", kOmitEmpty), (keyAlias, "keyAlias", kOmitEmpty),
              (status, "status", kOmitEmpty), (requests, "requests", kAlways),
              (promptTokens, "promptTokens", kAlways),
              (completionTokens, "completionTokens", kAlways), (unit, "unit", kOmitEmpty),
              (quantity, "quantity", kOmitEmpty), (costEUR, "costEUR", kAlways),
              (failedRequests, "failedRequests", kOmitEmpty),
              (kvReroutes, "kvReroutes", kOmitEmpty), (kvLostTokens, "kvLostTokens", kOmitEmpty))

struct GPUHoursTotals {
  // The same time in two forms: 5400 seconds are 1.5 hours. Nothing in the struct ties them
  // together, so code that changes one must set the other too.
  std::int64_t seconds = 0;
  double hours = 0;
  std::int64_t segments = 0;
};
VANTOR_FIELDS(GPUHoursTotals, (seconds, "seconds", kAlways), (hours, "hours", kAlways),
              (segments, "segments", kAlways))

struct GPUHoursRow {
  std::string tenant;
  std::string flavor;
  std::string day;
  std::string product;
  std::string order;
  std::string gpus;
  std::int32_t replicas = 0;
  std::int64_t seconds = 0;
  double hours = 0;
  std::int64_t segments = 0;
  // While this is true the row's time is a figure so far, not a final one.
  bool open = false; // the capacity was still held at the end of the last ledger day
};
VANTOR_FIELDS(GPUHoursRow, (tenant, "tenant", kOmitEmpty), (flavor, "flavor", kOmitEmpty),
              (day, "day", kOmitEmpty), (product, "product", kOmitEmpty),
              (order, "order", kOmitEmpty), (gpus, "gpus", kOmitEmpty),
              (replicas, "replicas", kAlways), (seconds, "seconds", kAlways),
              (hours, "hours", kAlways), (segments, "segments", kAlways),
              (open, "open", kOmitEmpty))

struct GPUHoursReport {
  std::string through;
  // Look at error first: totals are written in any case and start at zero, so a failed read could
  // pass for a period without GPU use.
  GPUHoursTotals totals;
  std::vector<GPUHoursRow> rows;
  // The report could not be read; that does not mean that nothing was held.
  std::string error;
};
VANTOR_FIELDS(GPUHoursReport, (through, "through", kOmitEmpty), (totals, "totals", kAlways),
              (rows, "rows", kAlways), (error, "error", kOmitEmpty))

struct UsageReport {
  std::string tenant;
  std::string from; // year-month-day
  std::string to;
  std::string through; // how far the ledger is complete
  UsageTotals totals;
  std::vector<UsageRow> rows;
  // Keep three cases apart: absent means the report has no GPU part, present with an error means
  // that part could not be read, and present without one means its figures count, even at zero.
  std::optional<GPUHoursReport> gpuHours;
};
// rows is written even when empty, so a client finds an empty list rather than a missing key.
VANTOR_FIELDS(UsageReport, (tenant, "tenant", kOmitEmpty), (from, "from", kAlways),
              (to, "to", kAlways), (through, "through", kOmitEmpty), (totals, "totals", kAlways),
              (rows, "rows", kAlways), (gpuHours, "gpuHours", kOmitEmpty))

} // namespace vantor::apitypes
