// The number formats of measured usage, shared by the pod list, `pod metrics` and the status
// screen. A value that was not measured is "-".
#pragma once

#include "apitypes/pod.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::cli {

// MiB as GiB: "%.1f GiB" below 100 GiB, "%.0f GiB" from there on.
std::string mibToGiB(std::int64_t mib);
// Millicores: "%.2f cores" from 1000 on, "%dm" below.
std::string cores(std::int64_t milliCores);
// Bytes per second in powers of two: GB/s, MB/s (one decimal), kB/s (none), or B/s.
std::string byteRate(std::int64_t bytesPerSecond);
// "used / booked (p%)" in GiB for one card; "- / booked" when not measured.
std::string gpuMemCell(const apitypes::PodGPU &gpu);
// What share of its card the booking is: "N GiB booked", "slice of N GiB, shared|sole tenant"
// or "whole card (N GiB)".
std::string bookedShareCell(const apitypes::PodGPU &gpu);
// The pod list's GPU MEM: the sums over the cards ("-" without cards).
std::string podGPUSummary(const std::vector<apitypes::PodGPU> &gpus);

} // namespace vantor::cli
