/*
 * Fixes the exact text that batch jobs are shown as: first the single values, then the list, the
 * view of one job and the summary over a period, which are built up from those values. Missing
 * values mostly appear as a dash, while some lines are left out altogether. The last test covers
 * the address used to cancel a job.
 */
#include "cli/billing/batch.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using apitypes::Batch;
using apitypes::BatchSummary;

// Dereferences the parse result without checking it, so the text passed in has to be valid RFC
// 3339.
Timestamp at(const char *text) {
  return *parseRFC3339(text);
}

TEST(BatchText, RequestsShowFailuresOnlyWhenThereAreSome) {
  // The three counts are total, completed and failed, in that order, while the text puts completed
  // before total.
  EXPECT_EQ(requestsText({12, 10, 2}), "10/12 (2 failed)");
  EXPECT_EQ(requestsText({12, 12, 0}), "12/12");
  EXPECT_EQ(requestsText({}), "0/0");
}

TEST(BatchText, TimesAreUTCWithABlankAndZ) {
  // The time is moved to UTC, 09:00 at +01:00 becoming 08:00, and the .75 is cut off, not rounded
  // up.
  EXPECT_EQ(timeText(at("2025-03-01T09:00:05.75+01:00")), "2025-03-01 08:00:05Z");
  EXPECT_EQ(timeText(std::nullopt), "-");
}

TEST(BatchText, SecondsRoundToWholeSecondsInHoursMinutesSeconds) {
  // Rounding comes before the split into units: 3723.4 becomes 3723, which is 1h2m3s. Smaller
  // units stay once a larger one is shown, so 120 reads 2m0s.
  const std::pair<std::optional<double>, std::string> cases[] = {
      {std::nullopt, "-"}, {0.0, "0s"},        {0.4, "0s"},          {44.5, "45s"},
      {120.0, "2m0s"},     {3723.4, "1h2m3s"}, {36000.0, "10h0m0s"},
  };
  // The -1 merely marks a missing value in the failure message.
  for (const auto &[seconds, want] : cases)
    EXPECT_EQ(secondsText(seconds), want) << seconds.value_or(-1);
}

TEST(BatchText, RateTokensMetadataAndFirstTime) {
  EXPECT_EQ(rateText(1.5), "1.50 requests/s");
  EXPECT_EQ(rateText(std::nullopt), "-");
  // The usage values are input, output and total; the text leads with the total.
  EXPECT_EQ(tokensText(apitypes::BatchUsage{200, 100, 300}), "300 (in 200, out 100)");
  EXPECT_EQ(tokensText(std::nullopt), "-");
  // Entries come out ordered by key, whatever order they are written in here.
  EXPECT_EQ(metadataText({{"team", "ml"}, {"env", "prod"}}), "env=prod,team=ml");
  EXPECT_EQ(metadataText({}), "-");
  // Unset entries are skipped; if none is set, the result is unset too.
  EXPECT_EQ(firstTime({std::nullopt, at("2025-03-01T10:00:00Z"), at("2025-03-01T11:00:00Z")}),
            at("2025-03-01T10:00:00Z"));
  EXPECT_EQ(firstTime({std::nullopt}), std::nullopt);
}

TEST(BatchListText, AlignsColumnsAndPointsToTheNextPage) {
  apitypes::BatchList list;
  Batch running;
  running.id = "batch_abc";
  running.status = "in_progress";
  running.requestCounts = {12, 10, 2};
  running.createdAt = at("2025-03-01T08:00:05Z");
  running.durationSeconds = 125;
  running.usage = apitypes::BatchUsage{200, 100, 300};
  running.metadata = {{"job", "nightly"}};
  // Apart from id and status this job keeps its defaults, which shows that absent times,
  // durations, usage and metadata become dashes while the counts become 0/0.
  Batch queued;
  queued.id = "batch_d";
  queued.status = "validating";
  list.items = {running, queued};
  EXPECT_EQ(batchListText(list),
            "ID         STATUS       REQUESTS          CREATED               DURATION  TOKENS     "
            "            METADATA\n"
            "batch_abc  in_progress  10/12 (2 failed)  2025-03-01 08:00:05Z  2m5s      300 (in "
            "200, out 100)  job=nightly\n"
            "batch_d    validating   0/0               -                     -         -         "
            "             -\n");
  // The hint for the next page needs hasMore and takes its cursor from lastId.
  list.hasMore = true;
  list.lastId = "batch_d";
  EXPECT_TRUE(batchListText(list).ends_with("\nmore: --after batch_d\n"));
}

TEST(BatchShowText, AFailedJobEndsAtFailedAtAndShowsTheCostNote) {
  Batch batch;
  batch.id = "batch_abc";
  batch.status = "failed";
  batch.endpoint = "/v1/chat/completions";
  batch.requestCounts = {12, 10, 2};
  batch.createdAt = at("2025-03-01T08:00:05Z");
  batch.inProgressAt = at("2025-03-01T08:01:00Z");
  batch.failedAt = at("2025-03-01T09:00:00Z");
  // Set as a decoy: the job also has an expiry time, but its status is failed, so the ended line
  // must use failedAt.
  batch.expiredAt = at("2025-03-02T08:00:00Z");
  batch.waitSeconds = 55;
  batch.durationSeconds = 3540;
  // Two decimals are printed, so a rate this low shows as 0.00 and not as a dash.
  batch.requestsPerSecond = 0.00339;
  batch.costNote = "ledger not through this day yet";
  batch.inputFileId = "file-in";
  EXPECT_EQ(batchText(batch), "id:          batch_abc\n"
                              "status:      failed\n"
                              "endpoint:    /v1/chat/completions\n"
                              "requests:    10/12 (2 failed)\n"
                              "created:     2025-03-01 08:00:05Z\n"
                              "in progress: 2025-03-01 08:01:00Z\n"
                              "ended:       2025-03-01 09:00:00Z\n"
                              "wait:        55s\n"
                              "duration:    59m0s\n"
                              "throughput:  0.00 requests/s\n"
                              "tokens:      -\n"
                              "cost:        - (ledger not through this day yet)\n"
                              "files:       input file-in, output -, errors -\n");
  // A known cost replaces both the dash and the note, and is rounded to four decimals: 1.23456
  // gives 1.2346.
  batch.costEUR = 1.23456;
  // The metadata line appears once there is an entry; the full text above has none.
  batch.metadata = {{"b", "2"}, {"a", "1"}};
  const std::string priced = batchText(batch);
  EXPECT_NE(priced.find("cost:        1.2346 EUR\n"), std::string::npos) << priced;
  EXPECT_TRUE(priced.ends_with("metadata:    a=1,b=2\n")) << priced;
}

TEST(BatchSummaryText, WithAndWithoutTokens) {
  BatchSummary summary;
  summary.from = "2025-03-01";
  summary.to = "2025-03-31";
  summary.jobs = 4;
  summary.byStatus = {{"in_progress", 1}, {"completed", 3}};
  summary.requests = {40, 38, 2};
  summary.meanDurationSeconds = 600;
  // The 95th percentile stays unset, so one line shows a value next to a dash.
  summary.waitP50Seconds = 30;
  summary.notes = {"one job has no usage yet"};
  EXPECT_EQ(batchSummaryText(summary), "period:     2025-03-01 .. 2025-03-31\n"
                                       "jobs:       4 (completed 3, in_progress 1)\n"
                                       "requests:   38/40 (2 failed)\n"
                                       "duration:   mean 10m0s\n"
                                       "queue wait: p50 30s, p95 -\n"
                                       "note:       one job has no usage yet\n");
  // Without tokens the summary had neither a tokens nor a cost line; setting them brings in both,
  // even though the cost is still unknown.
  summary.tokens = 12000;
  summary.ledgerThrough = "2025-03-30";
  const std::string unpriced = batchSummaryText(summary);
  EXPECT_NE(unpriced.find("tokens:     12000\ncost:       - (ledger through 2025-03-30)\n"),
            std::string::npos)
      << unpriced;
  summary.costEUR = 0.5;
  // With no ledger date the cost is still printed, and the date becomes a dash.
  summary.ledgerThrough.clear();
  const std::string priced = batchSummaryText(summary);
  EXPECT_NE(priced.find("cost:       0.5000 EUR (ledger through -)\n"), std::string::npos)
      << priced;
}

TEST(BatchCancelURL, JoinsWithoutADoubleSlashAndEscapesTheId) {
  EXPECT_EQ(batchCancelURL("https://gw.example/v1/", "batch_1"),
            "https://gw.example/v1/batches/batch_1/cancel");
  // The slash in the id must be escaped, or it would split the id into two path segments. A blank
  // becomes %20, not a plus sign.
  EXPECT_EQ(batchCancelURL("https://gw.example/v1", "a/b c"),
            "https://gw.example/v1/batches/a%2Fb%20c/cancel");
}

} // namespace
} // namespace vantor::cli
