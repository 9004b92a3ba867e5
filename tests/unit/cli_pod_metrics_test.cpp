/*
 * Checks how pod metrics become text, first the number and cell formatters on their own, then the
 * whole report. The report tests decode JSON into PodMetrics and compare the complete output, so
 * column widths and blank lines count too. Values that were not measured have to stay distinct
 * from zero throughout.
 */
#include "apitypes/json_codec.h"
#include "cli/pod/metrics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vantor::cli {
namespace {

using apitypes::PodGPU;
using apitypes::PodMetrics;

TEST(PodMetricsFormats, NumbersInPowersOfTwo) {
  // One decimal is shown below 100 GiB and none from there on: 101887 MiB is 99.499 GiB and prints
  // as 99.5, while 102400 MiB prints as 100.
  const std::pair<std::int64_t, const char *> gib[] = {
      {24576, "24.0 GiB"}, {12288, "12.0 GiB"},  {81920, "80.0 GiB"}, {143360, "140 GiB"},
      {102400, "100 GiB"}, {101887, "99.5 GiB"}, {0, "0.0 GiB"},
  };
  for (const auto &[mib, want] : gib)
    EXPECT_EQ(mibToGiB(mib), want) << mib;

  const std::pair<std::int64_t, const char *> milli[] = {
      {999, "999m"}, {1000, "1.00 cores"}, {1500, "1.50 cores"}, {0, "0m"}};
  for (const auto &[value, want] : milli)
    EXPECT_EQ(cores(value), want) << value;

  // The unit is picked before rounding, so 1048575 bytes, one short of a megabyte, print as "1024
  // kB/s" and not as "1.0 MB/s".
  const std::pair<std::int64_t, const char *> rates[] = {
      {0, "0 B/s"},
      {1023, "1023 B/s"},
      {1024, "1 kB/s"},
      {1536, "2 kB/s"},
      {1048575, "1024 kB/s"},
      {1048576, "1.0 MB/s"},
      {(1LL << 30) - 1, "1024.0 MB/s"},
      {3LL << 30, "3.0 GB/s"},
  };
  for (const auto &[value, want] : rates)
    EXPECT_EQ(byteRate(value), want) << value;
}

// An empty used value stands for a card that reported nothing, which differs from a measured 0. A
// cardMemory of 0 stands for an unknown card size.
PodGPU card(std::int32_t booked, std::optional<std::int32_t> used, std::int32_t cardMemory = 0,
            bool shared = false) {
  PodGPU gpu;
  gpu.card = "gpu0";
  gpu.bookedMemoryMiB = booked;
  gpu.usedMemoryMiB = used;
  gpu.cardMemoryMiB = cardMemory;
  gpu.shared = shared;
  return gpu;
}

TEST(PodMetricsFormats, GpuCells) {
  EXPECT_EQ(gpuMemCell(card(24576, 12288)), "12.0 GiB / 24.0 GiB (50%)");
  EXPECT_EQ(gpuMemCell(card(24576, std::nullopt)), "- / 24.0 GiB");
  // With nothing booked there is nothing to divide by, so the percentage is left out.
  EXPECT_EQ(gpuMemCell(card(0, 512)), "0.5 GiB / 0.0 GiB");
  // The percentage comes from the MiB values: 1000 / 3000 is 33%, whereas the rounded 1.0 / 2.9
  // would give 34%.
  EXPECT_EQ(gpuMemCell(card(3000, 1000)), "1.0 GiB / 2.9 GiB (33%)");

  // Without a card size only the booking can be named. With one, a booking equal to it is the
  // whole card, and a smaller one is a slice whose wording follows the shared flag.
  EXPECT_EQ(bookedShareCell(card(24576, std::nullopt)), "24.0 GiB booked");
  EXPECT_EQ(bookedShareCell(card(24576, std::nullopt, 32768, true)), "slice of 32.0 GiB, shared");
  EXPECT_EQ(bookedShareCell(card(24576, std::nullopt, 32768)), "slice of 32.0 GiB, sole tenant");
  EXPECT_EQ(bookedShareCell(card(32768, std::nullopt, 32768)), "whole card (32.0 GiB)");

  EXPECT_EQ(podGPUSummary({}), "-");
  EXPECT_EQ(podGPUSummary({card(24576, std::nullopt)}), "- / 24.0 GiB");
  // Only the cards that report count on the used side; every card on the booked side.
  EXPECT_EQ(podGPUSummary({card(24576, 12288), card(24576, std::nullopt)}),
            "12.0 GiB / 48.0 GiB (25%)");
}

// A failed decode is recorded as a test failure, but the metrics are still returned and the caller
// carries on.
PodMetrics metricsFrom(const char *json) {
  PodMetrics metrics;
  EXPECT_TRUE(apitypes::fromJson(apitypes::Json::parse(json), metrics));
  return metrics;
}

TEST(RenderPodMetrics, EveryPartAndTheSilentSources) {
  // The gaps are deliberate: gpu1 has no usage, cpu no request, memory no usage, network no tx
  // rate and the scratch volume no figures. Each must show as a dash in its own cell without
  // dropping the row.
  const PodMetrics metrics = metricsFrom(R"({
    "pod": "qwen-0", "owner": {"kind": "placement", "name": "qwen"}, "phase": "Running",
    "takenAt": "2026-03-01T10:00:00Z",
    "gpus": [
      {"card": "gpu0", "bookedMemoryMiB": 24576, "usedMemoryMiB": 12288, "cardMemoryMiB": 32768,
       "computePercent": 41},
      {"card": "gpu1", "bookedMemoryMiB": 16384, "cardMemoryMiB": 32768, "shared": true}
    ],
    "cpu": {"usedMilliCores": 1500, "limitMilliCores": 8000},
    "memory": {"requestMiB": 16384, "limitMiB": 32768},
    "network": {"rxBytesPerSecond": 1048576, "windowSeconds": 60},
    "volumes": [
      {"claim": "cache", "usedBytes": 10737418240, "capacityBytes": 107374182400,
       "requestedBytes": 53687091200, "sharedFilesystem": true},
      {"claim": "scratch"}
    ],
    "sources": [
      {"name": "kubelet", "state": "ok"},
      {"name": "gpu", "state": "timeout", "message": "no reply"},
      {"name": "network", "state": "unavailable"}
    ]
  })");
  // This is 42 seconds after takenAt, which yields "measured 42s ago" whatever the real time is.
  const auto now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(10) +
                   std::chrono::seconds(42);
  // Volume bytes are divided by 2^30, so 10737418240 prints as 10.0 GiB. The closing line lists
  // the sources whose state is not ok, with the message in brackets if there is one.
  EXPECT_EQ(renderPodMetrics(metrics, false, now),
            "qwen-0  Running  placement qwen\n"
            "measured 42s ago\n"
            "\n"
            "CARD  GPU MEMORY USED / BOOKED   BOOKED SHARE                    CARD COMPUTE\n"
            "gpu0  12.0 GiB / 24.0 GiB (50%)  slice of 32.0 GiB, sole tenant  41%\n"
            "gpu1  - / 16.0 GiB               slice of 32.0 GiB, shared       - (card shared)\n"
            "\n"
            "RESOURCE           USED                          REQUEST / LIMIT\n"
            "cpu                1.50 cores                    - / 8.00 cores\n"
            "memory             -                             16.0 GiB / 32.0 GiB\n"
            "network (60s avg)  rx 1.0 MB/s                   tx -\n"
            "pv cache           10.0 GiB / 100 GiB (node fs)  claim 50.0 GiB\n"
            "pv scratch         - (no volume stats)           -\n"
            "\n"
            "not measured - gpu: timeout (no reply); network: unavailable\n");
}

TEST(RenderPodMetrics, NothingMeasuredPrintsOnlyTheHeader) {
  // No takenAt means no "measured" line, a missing phase becomes a dash, and empty sections print
  // no table heading.
  const PodMetrics metrics =
      metricsFrom(R"({"pod": "p", "owner": {"kind": "training", "name": "job"}, "sources": []})");
  EXPECT_EQ(renderPodMetrics(metrics, false), "p  -  training job\n\n");
}

} // namespace
} // namespace vantor::cli
