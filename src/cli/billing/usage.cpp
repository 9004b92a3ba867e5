/*
 * Checks the grouping flags, fetches one usage report and prints it as up to two tables. The flag
 * texts become axis lists, and these decide which columns the headers and rows get, so each header
 * function and its row function must add cells in the same order. Structured output ends the run
 * early. Otherwise the tables go to the output stream while summaries and notes go to the error
 * stream, which keeps them out of redirected output. GPU hours come with the same report and
 * follow as a second section if there are any.
 */
#include "cli/billing/usage.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/table.h"
#include "client/report_options.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace vantor::cli {

namespace {

using apitypes::GPUHoursRow;
using apitypes::UsageReport;
using apitypes::UsageRow;

const char *kUsageLong =
    R"(Aggregates the billing-readable usage ledger of your tenant: requests,
tokens and cost in EUR, grouped by model (the default), day or key, or by
two of them (key,model / key,day / model,day / model,status). Keys show by
their alias (or fp:<fingerprint>), never the key itself.

The period defaults to the current month. The ledger holds completed UTC
days - "through" in the answer says how fresh it is. Admin tokens see all
tenants; --tenant filters one.

Below the tokens come the GPU hours held (placements, training jobs, rooms)
per flavor: quantities from the capacity ledger, no price. --gpu-by adds
day, product and/or order. The section appears once there
is held time in the period.)";

const char *kByUsage = "grouping: model, day, key, status (success/failure), or two of them "
                       "(key,model / key,day / model,day / model,status)";

// Shown for a period the ledger has not filled yet.
const char *kNoLedgerDays = "keine Daten im Zeitraum";

struct UsageFlags {
  std::string from;
  std::string to;
  std::string by;
  std::string tenant;
  std::string gpuBy;
};

// The trimmed pieces of a comma-separated flag value.
std::vector<std::string> commaPieces(std::string_view value) {
  std::vector<std::string> pieces = text::split(value, ",");
  for (std::string &piece : pieces)
    piece = std::string(text::trimSpace(piece));
  return pieces;
}

// Keeps the first occurrence and its place, which later is the column order: "day,product,day"
// gives day, product.
void appendOnce(std::vector<std::string> &list, const std::string &value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// toupper is undefined for a negative char value, hence the unsigned char parameter.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// An axis not named here falls through to the model, so callers must pass axes that usageAxes has
// accepted, and a new axis needs its own branch. The result refers into the row and is valid only
// as long as the row.
const std::string &axisValue(const UsageRow &row, const std::string &axis) {
  if (axis == "day") return row.day;
  if (axis == "key") return row.keyAlias;
  if (axis == "status") return row.status;
  return row.model;
}

const std::string &gpuAxisValue(const GPUHoursRow &row, const std::string &axis) {
  if (axis == "day") return row.day;
  if (axis == "product") return row.product;
  return row.order;
}

// Needs both a unit and a nonzero amount: 12.5 with unit "h" gives "12.50 h", while 0 gives "-"
// whatever the unit.
std::string quantityCell(const UsageRow &row) {
  if (row.unit.empty() || row.quantity == 0) return "-";
  return fmt::format("{:.2f} {}", row.quantity, row.unit);
}

// One row with a tenant is enough to give the whole table a TENANT column. An empty list gives
// false.
template <class Row> bool anyTenant(const std::vector<Row> &rows) {
  return std::any_of(rows.begin(), rows.end(), [](const Row &row) { return !row.tenant.empty(); });
}

std::string throughText(const std::string &through) {
  return through.empty() ? kNoLedgerDays : through;
}

void printUsageSummary(std::ostream &err, const UsageReport &report) {
  const auto &totals = report.totals;
  fmt::print(err,
             "Zeitraum {}..{} (Ledger bis: {}) — gesamt: {} Requests, {} in / {} out Tokens, "
             "{:.4f} €\n",
             text::terminalSafe(report.from), text::terminalSafe(report.to),
             text::terminalSafe(throughText(report.through)), totals.requests, totals.promptTokens,
             totals.completionTokens, totals.costEUR);
  // Either count alone brings up the line, and both are printed: 3 failed requests without a
  // reroute still show 0 for the reroutes.
  if (totals.failedRequests > 0 || totals.kvReroutes > 0) {
    fmt::print(err,
               "davon fehlgeschlagen: {} Requests (nicht berechnet); KV-Verlust durch Umleitung "
               "bei uns: {} Requests, {} Tokens neu gerechnet\n",
               totals.failedRequests, totals.kvReroutes, totals.kvLostTokens);
  }
}

// Must match gpuRow cell for cell: optional tenant, flavor, axes, then the fixed columns. Axis day
// without tenants gives FLAVOR, DAY, GPUS and so on.
std::vector<std::string> gpuHeaders(const std::vector<GPUHoursRow> &rows,
                                    const std::vector<std::string> &axes) {
  std::vector<std::string> headers;
  if (anyTenant(rows)) headers.push_back("TENANT");
  headers.push_back("FLAVOR");
  for (const std::string &axis : axes)
    headers.push_back(upper(axis));
  for (const char *column : {"GPUS", "REPLICAS", "HOURS", "SECONDS", "SEGMENTS", "HELD"})
    headers.push_back(column);
  return headers;
}

// The tenants flag comes from the caller because it depends on all rows; deciding it per row would
// shift the cells of a row without a tenant.
TableRow gpuRow(const GPUHoursRow &row, const std::vector<std::string> &axes, bool tenants) {
  TableRow cells;
  if (tenants) cells.push_back(orDash(row.tenant));
  cells.push_back(row.flavor.empty() ? "(freie Größe)" : row.flavor);
  for (const std::string &axis : axes)
    cells.push_back(orDash(gpuAxisValue(row, axis)));
  cells.push_back(orDash(row.gpus));
  cells.push_back(std::to_string(row.replicas));
  cells.push_back(fmt::format("{:.2f}", row.hours));
  cells.push_back(std::to_string(row.seconds));
  cells.push_back(std::to_string(row.segments));
  cells.push_back(row.open ? "yes" : "-");
  return cells;
}

Status runUsage(const RootOptions &options, const UsageFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const std::vector<std::string> axes, usageAxes(flags.by));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const std::vector<std::string> gpuAxes, usageGPUAxes(flags.gpuBy));
  // The GPU grouping is rebuilt from the checked axes, so "flavor, day,day" goes out as "day".
  const client::UsageOptions request{.from = flags.from,
                                     .to = flags.to,
                                     .groupBy = flags.by,
                                     .tenant = flags.tenant,
                                     .gpuGroupBy = text::join(gpuAxes, ",")};
  VANTOR_TRY_ASSIGN(const UsageReport report, client->UsageWithOptions(cmdContext(run), request));
  // When this is true the report has already been written in the chosen format, and a table after
  // it would spoil it for a parser.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, report));
  if (printed) return {};
  VANTOR_TRY(renderTable(run.out, usageHeaders(report, axes), usageRows(report, axes), -1));
  printUsageSummary(run.err, report);
  return printGPUHours(run.out, run.err, report, gpuAxes);
}

} // namespace

// Blank text means model, the same as the flag's default, so an empty --by works too. Matching is
// exact and case-sensitive after trimming: "key, day" is accepted, "Key" is not.
Result<std::vector<std::string>> usageAxes(std::string_view by) {
  if (text::trimSpace(by).empty()) return std::vector<std::string>{"model"};
  static constexpr std::array<std::string_view, 4> kAxes{"model", "day", "key", "status"};
  std::vector<std::string> axes;
  for (const std::string &piece : commaPieces(by)) {
    if (std::find(kAxes.begin(), kAxes.end(), piece) == kAxes.end()) {
      return fail("--by must be model, day, key, status or two of them (key,model / key,day / "
                  "model,day / model,status)");
    }
    appendOnce(axes, piece);
  }
  // Counted after duplicates are gone, so "key,key,model" passes as two axes while "key,day,model"
  // is refused.
  if (axes.size() > 2) return fail("--by takes at most two of model, day, key, status");
  return axes;
}

// Blank text is no error here: it gives no extra axes, and the rows stay per flavor. There is no
// limit of two; day, product and order may all be given.
Result<std::vector<std::string>> usageGPUAxes(std::string_view gpuBy) {
  std::vector<std::string> axes;
  if (text::trimSpace(gpuBy).empty()) return axes;
  for (const std::string &piece : commaPieces(gpuBy)) {
    // Accepted and dropped, since FLAVOR is a fixed column of the GPU table anyway.
    if (piece == "flavor") continue;
    if (piece != "day" && piece != "product" && piece != "order") {
      return fail("--gpu-by takes day, product, order (comma-separated); rows are always per "
                  "flavor");
    }
    appendOnce(axes, piece);
  }
  return axes;
}

// Tests the same rows for tenants as usageRows, so both agree on the first column. The fixed
// columns after the axes must match the cells there one for one.
std::vector<std::string> usageHeaders(const UsageReport &report,
                                      const std::vector<std::string> &axes) {
  std::vector<std::string> headers;
  if (anyTenant(report.rows)) headers.push_back("TENANT");
  for (const std::string &axis : axes)
    headers.push_back(upper(axis));
  for (const char *column :
       {"REQUESTS", "FAILED", "TOKENS IN", "TOKENS OUT", "QUANTITY", "COST (EUR)"})
    headers.push_back(column);
  return headers;
}

std::vector<std::vector<std::string>> usageRows(const UsageReport &report,
                                                const std::vector<std::string> &axes) {
  const bool tenants = anyTenant(report.rows);
  std::vector<TableRow> rows;
  rows.reserve(report.rows.size());
  for (const UsageRow &row : report.rows) {
    TableRow cells;
    if (tenants) cells.push_back(orDash(row.tenant));
    for (const std::string &axis : axes)
      cells.push_back(orDash(axisValue(row, axis)));
    cells.push_back(std::to_string(row.requests));
    cells.push_back(std::to_string(row.failedRequests));
    cells.push_back(std::to_string(row.promptTokens));
    cells.push_back(std::to_string(row.completionTokens));
    cells.push_back(quantityCell(row));
    cells.push_back(fmt::format("{:.4f}", row.costEUR));
    rows.push_back(std::move(cells));
  }
  return rows;
}

Status printGPUHours(std::ostream &out, std::ostream &err, const UsageReport &report,
                     const std::vector<std::string> &axes) {
  if (!report.gpuHours) return {};
  const apitypes::GPUHoursReport &held = *report.gpuHours;
  // Tested before the rows, because a failed read may come with none, and silence would then look
  // like nothing was held. The function still returns success, so the unread section does not fail
  // a command whose usage table is already out.
  if (!held.error.empty()) {
    fmt::print(err, "GPU-Stunden: nicht lesbar ({}) - das heißt nicht \"nichts gehalten\"\n",
               text::terminalSafe(held.error));
    return {};
  }
  if (held.rows.empty()) return {};
  const bool tenants = anyTenant(held.rows);
  std::vector<TableRow> rows;
  rows.reserve(held.rows.size());
  for (const GPUHoursRow &row : held.rows)
    rows.push_back(gpuRow(row, axes, tenants));
  // Built in memory first: if the table cannot be rendered, no lone heading reaches the output.
  std::ostringstream section;
  section << "\nGPU-Stunden (gehaltene Kapazität, Mengen ohne Preis)\n";
  VANTOR_TRY(renderTable(section, gpuHeaders(held.rows, axes), rows, -1));
  VANTOR_TRY(writeOutput(out, section.str()));
  fmt::print(err,
             "GPU-Stunden (Ledger bis: {}) — gesamt: {:.2f} h ({} Flavor-Sekunden) in {} "
             "Segmenten; HELD = am Ende des letzten Ledger-Tags noch gehalten\n",
             text::terminalSafe(throughText(held.through)), held.totals.hours, held.totals.seconds,
             held.totals.segments);
  return {};
}

std::unique_ptr<cmdline::Command> newUsageCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "usage [--from YYYY-MM-DD] [--to YYYY-MM-DD] "
                 "[--by model|day|key|status|key,model|key,day|model,day|model,status]";
  command->shortHelp = "Tokens and EUR from the billing ledger - one call";
  command->longHelp = kUsageLong;
  command->validateArgs = cmdline::args::none();
  // The callback's copy of this pointer keeps the struct alive after the return; the flags are
  // bound to its fields by address.
  auto flags = std::make_shared<UsageFlags>();
  auto &set = command->flags();
  set.addString(&flags->from, "from", "", "", "start date YYYY-MM-DD (default: first of month)");
  set.addString(&flags->to, "to", "", "", "end date YYYY-MM-DD (default: today, UTC)");
  set.addString(&flags->by, "by", "", "model", kByUsage);
  set.addString(&flags->tenant, "tenant", "", "", "admin only: filter one tenant");
  set.addString(&flags->gpuBy, "gpu-by", "", "",
                "GPU hours are per flavor; add day, product and/or order (comma-separated)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runUsage(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
