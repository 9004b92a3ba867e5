/*
 * Pins the JSON text of the usage, history and batch records. Full samples go to expectWireForm,
 * and smaller cases use encode and decodeReply to show which keys an empty record keeps and how a
 * zero differs from a missing figure. The change recorded in a history event is also written as
 * YAML to check that its order survives. Expected texts are exact, so moving a field in an encoder
 * breaks them even if no value changes.
 */
#include "apitypes/batch.h"
#include "apitypes/history.h"
#include "apitypes/usage.h"
#include "apitypes/yaml_writer.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

// The promptTokens total of 5000000000 lies above 4294967295, the largest unsigned 32-bit value,
// so the counter needs 64 bits. The second row names no tenant, model or day and shows the four
// figures a row keeps at zero. The totals are sample figures, not sums of the rows: 12000 requests
// against 100.
TEST(BillingRecords, UsageReportWithGpuHours) {
  expectWireForm<UsageReport>(
      R"({"tenant":"acme","from":"2026-02-01","to":"2026-02-28","through":"2026-02-27",)"
      R"("totals":{"requests":12000,"promptTokens":5000000000,"completionTokens":800000,)"
      R"("costEUR":41.25,"failedRequests":12,"kvReroutes":3,"kvLostTokens":900},)"
      R"("rows":[{"tenant":"acme","model":"qwen3-8b","day":"2026-02-01","keyAlias":"ci",)"
      R"("status":"ok","requests":100,"promptTokens":2000,"completionTokens":300,)"
      R"("unit":"image","quantity":2.5,"costEUR":0.1,"failedRequests":1,"kvReroutes":2,)"
      R"("kvLostTokens":5},{"requests":0,"promptTokens":0,"completionTokens":0,"costEUR":0}],)"
      R"("gpuHours":{"through":"2026-02-27","totals":{"seconds":7200,"hours":2,"segments":2},)"
      R"("rows":[{"tenant":"acme","flavor":"r9700-1","day":"2026-02-01","product":"placement",)"
      R"("order":"my-qwen","gpus":"0.25","replicas":2,"seconds":3600,"hours":1,"segments":1,)"
      R"("open":true}],"error":"ledger unavailable"}})");
}

TEST(BillingRecords, HistoryPassesTheDiffThroughInServerOrder) {
  // Kept in a string because the same event is used three times: alone, inside a list, and decoded
  // for its diff.
  const std::string event =
      R"({"at":"2026-03-01T10:00:00.123Z","actorKind":"user","actorSubject":"alice",)"
      R"("actorIP":"203.0.113.9","userAgent":"vantor/1.2","verb":"update",)"
      R"("kind":"placement","name":"my-qwen","tenant":"acme","generation":7,"phase":"Running",)"
      R"("diff":{"change":{"replicas":[1,2],"flavor":["b","a"]},"apiVersion":"v1"},)"
      R"("result":"ok","requestID":"req-1","message":"scaled"})";
  expectWireForm<HistoryEvent>(event);
  expectWireForm<HistoryList>(R"({"items":[)" + event + R"(],"since":"2026-02-01T00:00:00Z"})");

  auto parsed = decodeReply<HistoryEvent>(event);
  // Sorting the keys would put apiVersion before change and flavor before replicas, and sorting
  // the values would turn b, a into a, b. The sample is out of alphabetical order on purpose, so
  // any reordering on the way shows up here.
  EXPECT_EQ(writeYAML(parsed.diff), "change:\n"
                                    "    replicas:\n"
                                    "        - 1\n"
                                    "        - 2\n"
                                    "    flavor:\n"
                                    "        - b\n"
                                    "        - a\n"
                                    "apiVersion: v1\n");

  HistoryEvent bare = decodeReply<HistoryEvent>(R"({"at":"2026-03-01T10:00:00Z"})");
  // Only the time was given. The actor kind, verb, kind and name come back as empty strings, while
  // the diff and the other details are left out.
  EXPECT_EQ(encode(bare), R"({"at":"2026-03-01T10:00:00Z","actorKind":"","verb":"","kind":"",)"
                          R"("name":""})");
}

TEST(BillingRecords, BatchFamily) {
  // Completed, failed, expired and cancelled times would not normally occur together; the sample
  // sets them all so that each key is covered.
  expectWireForm<Batch>(
      R"({"id":"batch_1","status":"completed","endpoint":"/v1/chat/completions",)"
      R"("completionWindow":"24h","inputFileId":"file-in","outputFileId":"file-out",)"
      R"("errorFileId":"file-err","metadata":{"job":"nightly","team":"ml"},)"
      R"("requestCounts":{"total":10,"completed":9,"failed":1},)"
      R"("createdAt":"2026-03-01T10:00:00Z","inProgressAt":"2026-03-01T10:00:05Z",)"
      R"("finalizingAt":"2026-03-01T10:10:00Z","completedAt":"2026-03-01T10:11:00Z",)"
      R"("failedAt":"2026-03-01T10:11:01Z","expiredAt":"2026-03-02T10:00:00Z",)"
      R"("cancelledAt":"2026-03-01T10:11:02Z","expiresAt":"2026-03-02T10:00:00Z",)"
      R"("waitSeconds":5,"durationSeconds":655.5,"requestsPerSecond":0.015,)"
      R"("usage":{"inputTokens":1000,"outputTokens":500,"totalTokens":1500},)"
      R"("costEUR":0.42,"costNote":"ledger pending"})");
  expectWireForm<BatchList>(R"({"items":[],"hasMore":true,"lastId":"batch_9"})");
  expectWireForm<BatchSummary>(
      R"({"from":"2026-02-01","to":"2026-02-28","jobs":3,"byStatus":{"completed":2,"failed":1},)"
      R"("requests":{"total":30,"completed":28,"failed":2},"meanDurationSeconds":120.5,)"
      R"("waitP50Seconds":1.5,"waitP95Seconds":9,"tokens":45000,"costEUR":1.2,)"
      R"("ledgerThrough":"2026-02-27","notes":["costs of the last day pending"]})");
}

TEST(BillingRecords, DerivedFiguresTellMeasuredZeroFromAbsent) {
  Batch batch;
  batch.id = "b";
  batch.status = "validating";
  // The request counts are written as zeros, but the wait, duration, rate and cost are missing
  // because nothing has been measured yet.
  EXPECT_EQ(encode(batch), R"({"id":"b","status":"validating",)"
                           R"("requestCounts":{"total":0,"completed":0,"failed":0}})");
  // Assigning zero makes the figure present, so it now appears in the text as 0. Treating zero as
  // empty in the encoder would hide a job that started at once or cost nothing.
  batch.waitSeconds = 0;
  batch.costEUR = 0;
  EXPECT_EQ(encode(batch), R"({"id":"b","status":"validating",)"
                           R"("requestCounts":{"total":0,"completed":0,"failed":0},)"
                           R"("waitSeconds":0,"costEUR":0})");
  // The reverse direction: null reads as absent, while an explicit 0 stays a measured value.
  auto reply = decodeReply<Batch>(R"({"id":"b","costEUR":null,"durationSeconds":0})");
  EXPECT_FALSE(reply.costEUR);
  EXPECT_EQ(reply.durationSeconds, 0.0);

  BatchSummary summary;
  summary.tokens = 0;
  // The tokens appear because they were set, even to 0; the untouched mean, waits and cost do not.
  // The empty byStatus map and notes list are still written, as {} and [].
  EXPECT_EQ(encode(summary), R"({"from":"","to":"","jobs":0,"byStatus":{},)"
                             R"("requests":{"total":0,"completed":0,"failed":0},"tokens":0,)"
                             R"("ledgerThrough":"","notes":[]})");
}

// The cost of an empty usage row or total is written as 0, unlike the cost of a batch above, which
// is left out until it is set. An open flag that is false is dropped from a GPU hours row, and a
// usage report without GPU hours has no gpuHours key.
TEST(BillingRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  struct Case {
    std::string got;
    const char *want;
  } cases[] = {
      {encode(UsageReport{}),
       R"({"from":"","to":"","totals":{"requests":0,"promptTokens":0,"completionTokens":0,)"
       R"("costEUR":0},"rows":[]})"},
      {encode(UsageRow{}), R"({"requests":0,"promptTokens":0,"completionTokens":0,"costEUR":0})"},
      {encode(GPUHoursReport{}), R"({"totals":{"seconds":0,"hours":0,"segments":0},"rows":[]})"},
      {encode(GPUHoursRow{}), R"({"replicas":0,"seconds":0,"hours":0,"segments":0})"},
      {encode(BatchList{}), R"({"items":[],"hasMore":false})"},
      {encode(BatchUsage{}), R"({"inputTokens":0,"outputTokens":0,"totalTokens":0})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.got, c.want);
}

} // namespace
} // namespace vantor::apitypes
