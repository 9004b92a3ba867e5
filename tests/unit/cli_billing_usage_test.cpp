/*
 * Covers the usage report from the grouping flags to the printed tables. usageAxes and
 * usageGPUAxes turn comma-separated flag text into a list of axes, and the table functions take
 * such a list to decide which columns lead and in which order. The GPU hours go to two streams,
 * the table to one and notes or totals to the other, so the gpuHours helper captures both. Reports
 * are built by hand, and the expected texts include the German wording and the column padding.
 */
#include "cli/billing/usage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

using apitypes::GPUHoursReport;
using apitypes::GPUHoursRow;
using apitypes::UsageReport;
using apitypes::UsageRow;

using Axes = std::vector<std::string>;

// Shared by the cases with an unknown or empty axis; too many axes give a different message.
const char *kByMessage = "--by must be model, day, key, status or two of them (key,model / "
                         "key,day / model,day / model,status)";
const char *kGPUByMessage =
    "--gpu-by takes day, product, order (comma-separated); rows are always per flavor";

// Blank text falls back to model, and spaces around a name are dropped. Duplicates go before the
// limit of two is applied: "status,day,status" passes as status and day, while "model,day,key" is
// refused. Names are case-sensitive, and a trailing comma counts as an empty, invalid axis.
TEST(UsageAxes, CleansAndChecksTheGrouping) {
  struct Case {
    std::string by;
    Axes axes;
    // Empty means the case must succeed and axes is compared; otherwise this is the whole expected
    // message.
    std::string error;
  };
  const Case cases[] = {
      {"", {"model"}, ""},
      {"  ", {"model"}, ""},
      {"day,model", {"day", "model"}, ""},
      {" key , day ", {"key", "day"}, ""},
      {"model,model", {"model"}, ""},
      {"status,day,status", {"status", "day"}, ""},
      {"model,day,key", {}, "--by takes at most two of model, day, key, status"},
      {"model,", {}, kByMessage},
      {"Model", {}, kByMessage},
      {"tenant", {}, kByMessage},
  };
  for (const Case &c : cases) {
    auto axes = usageAxes(c.by);
    if (c.error.empty()) {
      ASSERT_TRUE(axes) << c.by << ": " << axes.error().message();
      EXPECT_EQ(*axes, c.axes) << c.by;
    } else {
      ASSERT_FALSE(axes) << c.by;
      EXPECT_EQ(axes.error().message(), c.error) << c.by;
    }
  }
}

// Unlike usageAxes, blank text gives no axes and three different ones are allowed. "flavor" is
// accepted but dropped, since rows are per flavor anyway: "day, flavor ,product,day" leaves day
// and product.
TEST(UsageGPUAxes, AcceptsDayProductOrderAndDropsFlavor) {
  struct Case {
    std::string gpuBy;
    Axes axes;
    bool ok;
  };
  const Case cases[] = {
      {"", {}, true},
      {" ", {}, true},
      {"flavor", {}, true},
      {"order,day", {"order", "day"}, true},
      {"day, flavor ,product,day", {"day", "product"}, true},
      {"day,", {}, false},
      {"gpus", {}, false},
  };
  for (const Case &c : cases) {
    auto axes = usageGPUAxes(c.gpuBy);
    // Must be fatal, because the lines below read the value or the error depending on c.ok.
    ASSERT_EQ(axes.has_value(), c.ok) << c.gpuBy;
    if (c.ok)
      EXPECT_EQ(*axes, c.axes) << c.gpuBy;
    else
      EXPECT_EQ(axes.error().message(), kGPUByMessage) << c.gpuBy;
  }
}

UsageRow usageRow(std::string model, std::string day, std::string unit, double quantity) {
  UsageRow row;
  row.model = std::move(model);
  row.day = std::move(day);
  row.requests = 12;
  row.failedRequests = 1;
  row.promptTokens = 3400;
  row.completionTokens = 560;
  row.unit = std::move(unit);
  row.quantity = quantity;
  // One digit more than the cost column shows, so the expected cell is the rounded 0.1235.
  row.costEUR = 0.12345;
  return row;
}

TEST(UsageTable, ColumnsFollowTheAxesAndQuantityNeedsUnitAndAmount) {
  UsageReport report;
  // Only the first row has both a unit and an amount; the second lacks the unit, the third has
  // quantity 0 and no model.
  report.rows = {usageRow("qwen", "2025-03-01", "images", 12),
                 usageRow("flux", "2025-03-02", "", 12), usageRow("", "2025-03-02", "images", 0)};
  EXPECT_EQ(usageHeaders(report, {"day", "model"}),
            (Axes{"DAY", "MODEL", "REQUESTS", "FAILED", "TOKENS IN", "TOKENS OUT", "QUANTITY",
                  "COST (EUR)"}));
  const auto rows = usageRows(report, {"day", "model"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            (Axes{"2025-03-01", "qwen", "12", "1", "3400", "560", "12.00 images", "0.1235"}));
  // With two axes in front, index 6 is the QUANTITY column.
  EXPECT_EQ(rows[1][6], "-") << "no unit";
  EXPECT_EQ(rows[2][6], "-") << "quantity 0";
  EXPECT_EQ(rows[2][1], "-") << "a missing model prints as -";
}

TEST(UsageTable, TenantLeadsOnceAnyRowCarriesOne) {
  UsageReport report;
  report.rows = {usageRow("qwen", "", "", 0), usageRow("flux", "", "", 0)};
  // One row with a tenant is enough to add the column for the whole table; the other row then
  // shows "-".
  report.rows[1].tenant = "acme";
  const auto headers = usageHeaders(report, {"model"});
  EXPECT_EQ(headers.front(), "TENANT");
  const auto rows = usageRows(report, {"model"});
  EXPECT_EQ(rows[0][0], "-");
  EXPECT_EQ(rows[1][0], "acme");
  EXPECT_EQ(rows[1][1], "flux");
}

struct GPUOutput {
  std::string out;
  std::string err;
};

GPUOutput gpuHours(const UsageReport &report, const Axes &axes) {
  std::ostringstream out, err;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(printGPUHours(out, err, report, axes));
  return {out.str(), err.str()};
}

// Both a missing GPU report and one without rows must leave the two streams empty, even when the
// ledger date is set.
TEST(PrintGPUHours, ShowsNothingWithoutHeldTime) {
  UsageReport report;
  EXPECT_EQ(gpuHours(report, {}).out + gpuHours(report, {}).err, "");
  report.gpuHours = GPUHoursReport{};
  report.gpuHours->through = "2025-03-14";
  EXPECT_EQ(gpuHours(report, {}).out + gpuHours(report, {}).err, "") << "no rows";
}

TEST(PrintGPUHours, AnUnreadableLedgerIsANoteNotAnEmptyTable) {
  UsageReport report;
  report.gpuHours = GPUHoursReport{};
  report.gpuHours->error = "ledger offline";
  // The row is there to show that the error wins: no table is printed although there would be
  // something to list.
  report.gpuHours->rows = {GPUHoursRow{}};
  const GPUOutput printed = gpuHours(report, {});
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(printed.err,
            "GPU-Stunden: nicht lesbar (ledger offline) - das heißt nicht \"nichts gehalten\"\n");
}

TEST(PrintGPUHours, TableWithExtraAxesAndTotals) {
  UsageReport report;
  GPUHoursReport held;
  GPUHoursRow sized;
  sized.flavor = "r9700-2";
  sized.order = "placement/qwen";
  sized.day = "2025-03-01";
  sized.gpus = "2";
  sized.replicas = 1;
  sized.seconds = 5400;
  sized.hours = 1.5;
  sized.segments = 2;
  sized.open = true;
  // Without flavor and gpus the row prints "(freie Größe)" and "-", and replicas left unset print
  // as 0.
  GPUHoursRow free;
  free.order = "training-job/ft";
  free.day = "2025-03-02";
  free.seconds = 600;
  free.hours = 0.1666;
  free.segments = 1;
  held.rows = {sized, free};
  // Set by hand to agree with the two rows: 5400 + 600 seconds, 1.5 + 0.1666 hours and 2 + 1
  // segments.
  held.totals = {6000, 1.6666, 3};
  report.gpuHours = held;

  const GPUOutput printed = gpuHours(report, {"order", "day"});
  // The extra columns follow FLAVOR in the order of the axes. Padding counts characters and not
  // bytes: "(freie Größe)" is 13 wide although ö and ß take two bytes each in UTF-8.
  EXPECT_EQ(printed.out,
            "\n"
            "GPU-Stunden (gehaltene Kapazität, Mengen ohne Preis)\n"
            "FLAVOR         ORDER            DAY         GPUS  REPLICAS  HOURS  SECONDS  "
            "SEGMENTS  HELD\n"
            "r9700-2        placement/qwen   2025-03-01  2     1         1.50   5400     2         "
            "yes\n"
            "(freie Größe)  training-job/ft  2025-03-02  -     0         0.17   600      1         "
            "-\n");
  // The report has no through date, hence "keine Daten im Zeitraum" in its place.
  EXPECT_EQ(printed.err, "GPU-Stunden (Ledger bis: keine Daten im Zeitraum) — gesamt: 1.67 h "
                         "(6000 Flavor-Sekunden) in 3 Segmenten; HELD = am Ende des letzten "
                         "Ledger-Tags noch gehalten\n");
}

} // namespace
} // namespace vantor::cli
