/*
 * Checks the JSON form of pod and pod metrics records, and the find lookup over a metrics history.
 * The thread through the tests is that a value nobody measured differs from a measured 0: the
 * first is an empty optional and leaves no key, the second is written. Inside a series a gap is a
 * null that holds its place. Literals are decoded into records, inspected field by field and often
 * encoded again to compare the text.
 */
#include "apitypes/pod.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

TEST(PodRecords, FullRecordsMatchTheirWireForm) {
  // The ready count is text, "1/2", while restarts is a number that appears on both the pod and
  // its container. The creation time carries half a second, written as .5.
  expectWireForm<Pod>(
      R"({"name":"my-qwen-0","owner":{"kind":"placement","name":"my-qwen"},"role":"engine",)"
      R"("phase":"Running","ready":"1/2","restarts":3,"message":"back-off",)"
      R"("terminating":true,"createdAt":"2026-03-01T08:00:00.5Z",)"
      R"("containers":[{"name":"engine","kind":"main","state":"waiting",)"
      R"("reason":"CrashLoopBackOff","restarts":3}],)"
      R"("gpu":[{"card":"gpu0","bookedMemoryMiB":8192,"bookedComputeShare":25,)"
      R"("usedMemoryMiB":4096,"cardMemoryMiB":32768,"shared":true,"computePercent":40}]})");

  // Kept in a variable because it is used twice, once for the wire form and once to read single
  // fields. It includes a usedMemoryMiB of 0, a null between two samples and a series with no
  // samples.
  const std::string metrics =
      R"({"pod":"my-qwen-0","owner":{"kind":"placement","name":"my-qwen"},"phase":"Running",)"
      R"("takenAt":"2026-03-01T09:00:00Z",)"
      R"("gpus":[{"card":"gpu0","bookedMemoryMiB":8192,"usedMemoryMiB":0,"computePercent":0}],)"
      R"("cpu":{"usedMilliCores":1500,"requestMilliCores":2000,"limitMilliCores":4000},)"
      R"("memory":{"usedMiB":10240,"requestMiB":16384,"limitMiB":32768},)"
      R"("network":{"rxBytesPerSecond":5000000000,"txBytesPerSecond":1024,"windowSeconds":60},)"
      R"("volumes":[{"claim":"ws-1","mountPath":"/workspace","usedBytes":1073741824,)"
      R"("capacityBytes":53687091200,"requestedBytes":53687091200,"sharedFilesystem":true}],)"
      R"("history":{"start":"2026-03-01T08:00:00Z","windowSeconds":3600,"stepSeconds":60,)"
      R"("series":[{"key":"cpu","unit":"cores","values":[1.5,null,2]},)"
      R"({"key":"gpu0.memory","unit":"MiB","values":[]}]},)"
      R"("sources":[{"name":"gpu-exporter","state":"ok","message":"fresh",)"
      R"("takenAt":"2026-03-01T08:59:30Z"}]})";
  expectWireForm<PodMetrics>(metrics);
  auto m = decodeReply<PodMetrics>(metrics);
  // 64-bit counters survive the trip.
  ASSERT_TRUE(m.network && m.network->rxBytesPerSecond);
  // 5000000000 is above 2^32, so a 32-bit counter would wrap to 705032704. The assertion before it
  // makes sure that both optionals hold a value before they are dereferenced.
  EXPECT_EQ(*m.network->rxBytesPerSecond, 5000000000);
}

TEST(PodRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // The first column is a Json value, not text, so the rows use toJson and the loop does the
  // writing.
  struct Case {
    Json encoded;
    const char *json;
  } cases[] = {
      {toJson(Pod{}), R"({"name":"","owner":{"kind":"","name":""}})"},
      {toJson(PodContainer{}), R"({"name":""})"},
      {toJson(PodGPU{}), R"({"card":"","bookedMemoryMiB":0})"},
      {toJson(PodMetrics{}), R"({"pod":"","owner":{"kind":"","name":""},"sources":[]})"},
      {toJson(PodCPU{}), "{}"},
      {toJson(PodMemory{}), "{}"},
      {toJson(PodNetwork{}), "{}"},
      {toJson(PodVolume{}), R"({"claim":""})"},
      {toJson(MetricSource{}), R"({"name":"","state":""})"},
      {toJson(MetricSeries{}), R"({"key":"","unit":"","values":[]})"},
      {toJson(PodList{}), R"({"items":[]})"},
  };
  // The expected strings contain no spaces or line breaks, which is the form writeJSON gives with
  // 0 as its second argument.
  for (const auto &c : cases)
    EXPECT_EQ(writeJSON(c.encoded, 0), c.json);
}

// A value that was not measured is absent; a measured 0 is present and written.
TEST(PodRecords, NotMeasuredDiffersFromMeasuredZero) {
  // The two optional columns cover neither value given, a 0 in one of them, a 0 in the other, and
  // both non-zero. std::nullopt means the key is missing from the input.
  struct Case {
    const char *json;
    std::optional<std::int32_t> usedMemoryMiB;
    std::optional<std::int32_t> computePercent;
  } cases[] = {
      {R"({"card":"gpu0","bookedMemoryMiB":1024})", std::nullopt, std::nullopt},
      {R"({"card":"gpu0","bookedMemoryMiB":1024,"usedMemoryMiB":0})", 0, std::nullopt},
      {R"({"card":"gpu0","bookedMemoryMiB":1024,"computePercent":0})", std::nullopt, 0},
      {R"({"card":"gpu0","bookedMemoryMiB":1024,"usedMemoryMiB":512,"computePercent":7})", 512, 7},
  };
  for (const auto &c : cases) {
    PodGPU gpu;
    // A failed ASSERT leaves the whole test, not just this round, so later rows would not run. The
    // streamed input tells which row it was.
    ASSERT_TRUE(decodeJSON(c.json, gpu)) << c.json;
    EXPECT_EQ(gpu.usedMemoryMiB, c.usedMemoryMiB) << c.json;
    EXPECT_EQ(gpu.computePercent, c.computePercent) << c.json;
    // Encoding must give back the very input. For the second row that means usedMemoryMiB:0 is
    // written and computePercent is not added.
    EXPECT_EQ(encode(gpu), c.json);
  }

  // An explicit null reads the same as a missing key: the optional stays empty.
  PodGPU explicitNull;
  ASSERT_TRUE(
      decodeJSON(R"({"card":"gpu0","bookedMemoryMiB":1,"usedMemoryMiB":null})", explicitNull));
  EXPECT_FALSE(explicitNull.usedMemoryMiB);

  // PodCPU has no key that is written when empty, so PodCPU{} encodes to {} while a measured 0
  // gives a member.
  PodCPU cpu;
  ASSERT_TRUE(decodeJSON(R"({"usedMilliCores":0})", cpu));
  // An empty optional does not equal 0, so this line checks presence as well as value.
  EXPECT_EQ(cpu.usedMilliCores, 0);
  EXPECT_EQ(encode(cpu), R"({"usedMilliCores":0})");
}

TEST(PodRecords, SeriesGapsStayGaps) {
  // A gap takes up an index. If the null were dropped, the size would be 2 and the sample 2 would
  // move from index 2 to index 1.
  MetricSeries series;
  ASSERT_TRUE(decodeJSON(R"({"key":"cpu","unit":"cores","values":[1.5,null,2]})", series));
  ASSERT_EQ(series.values.size(), 3u);
  EXPECT_EQ(series.values[0], 1.5);
  EXPECT_FALSE(series.values[1]);
  EXPECT_EQ(series.values[2], 2.0);

  // Two gaps come before the first sample, and that sample is 0. The nulls must not be trimmed
  // from the front, nor the 0 taken for a third gap.
  MetricSeries leadingGap;
  ASSERT_TRUE(decodeJSON(R"({"key":"cpu","unit":"cores","values":[null,null,0]})", leadingGap));
  ASSERT_EQ(leadingGap.values.size(), 3u);
  EXPECT_FALSE(leadingGap.values[0]);
  EXPECT_EQ(leadingGap.values[2], 0.0);
  EXPECT_EQ(encode(leadingGap), R"({"key":"cpu","unit":"cores","values":[null,null,0]})");
}

TEST(PodRecords, RepliesWithUnknownMembersDecode) {
  // Unknown members sit at four levels here: cluster on the page, node on the pod, uid on the
  // owner and vendor on the GPU entry.
  PodList page;
  ASSERT_TRUE(decodeJSON(R"({"items":[{"name":"p-0","owner":{"kind":"agent","name":"a",)"
                         R"("uid":"x"},"node":"n1","gpu":[{"card":"c","bookedMemoryMiB":1,)"
                         R"("vendor":"amd"}]}],"hasMore":false,"cluster":"eu"})",
                         page));
  // Encoding drops the unknown members, so a decoded reply cannot be passed on unchanged through
  // these records. hasMore was false in the input and is left out as well.
  EXPECT_EQ(encode(page), R"({"items":[{"name":"p-0","owner":{"kind":"agent","name":"a"},)"
                          R"("gpu":[{"card":"c","bookedMemoryMiB":1}]}]})");
}

TEST(PodMetricsHistoryFind, ReturnsTheFirstSeriesWithExactlyThatKey) {
  // The key memory occurs twice, with samples 2 and 3, so the value tells which one was found.
  // gpu0.memory stands before both and ends in the same word, so a match on the ending would give
  // 1 instead of 2.
  PodMetricsHistory history;
  ASSERT_TRUE(decodeJSON(R"({"start":"2026-03-01T08:00:00Z","windowSeconds":600,)"
                         R"("stepSeconds":60,"series":[)"
                         R"({"key":"gpu0.memory","unit":"MiB","values":[1]},)"
                         R"({"key":"memory","unit":"MiB","values":[2]},)"
                         R"({"key":"memory","unit":"MiB","values":[3]},)"
                         R"({"key":"volume.ws-1","unit":"bytes","values":[4]}]})",
                         history));
  // The keys that must find nothing include a prefix (mem), another letter case (Memory), a
  // trailing space and the empty string.
  struct Case {
    const char *key;
    std::optional<double> firstValue; // none: no series found
  } cases[] = {
      {"memory", 2},
      {"gpu0.memory", 1},
      {"volume.ws-1", 4},
      {"cpu", std::nullopt},
      {"mem", std::nullopt},
      {"Memory", std::nullopt},
      {"memory ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    const MetricSeries *found = find(history, c.key);
    // Compares found with expected as two booleans. A wrong hit or a wrong miss ends the test
    // here, and the null check below keeps misses away from the dereference.
    ASSERT_EQ(found != nullptr, c.firstValue.has_value()) << c.key;
    if (found) {
      EXPECT_EQ(found->values.front(), c.firstValue) << c.key;
    }
  }

  // find also accepts an optional history. An empty one gives a null pointer, the same answer as
  // an unknown key, so a caller needs one check for both.
  std::optional<PodMetricsHistory> absent;
  EXPECT_EQ(find(absent, "cpu"), nullptr);
  std::optional<PodMetricsHistory> present = history;
  ASSERT_NE(find(present, "volume.ws-1"), nullptr);
  EXPECT_EQ(find(present, "volume.ws-1")->unit, "bytes");
}

} // namespace
} // namespace vantor::apitypes
