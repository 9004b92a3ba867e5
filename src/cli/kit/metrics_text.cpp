/*
 * Turns usage counts into short text cells by pure arithmetic and formatting, with no state kept
 * between calls. Every memory cell is built from mibToGiB, and both the one-card cell and the pod
 * sum go through usedOfBooked once a reading exists, so the two look alike.
 */
#include "cli/kit/metrics_text.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::PodGPU;

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// "used / booked (p%)" from MiB sums; the share only when something was booked.
std::string usedOfBooked(std::int64_t usedMiB, std::int64_t bookedMiB) {
  std::string cell = mibToGiB(usedMiB) + " / " + mibToGiB(bookedMiB);
  // Integer division drops the fraction: 1023 of 2048 MiB gives 49%, not 50%. The guard also keeps
  // a booking of zero from dividing by zero.
  if (bookedMiB > 0) cell += fmt::format(" ({}%)", usedMiB * 100 / bookedMiB);
  return cell;
}

} // namespace

std::string mibToGiB(std::int64_t mib) {
  const double gib = static_cast<double>(mib) / 1024.0;
  return gib < 100 ? fmt::format("{:.1f} GiB", gib) : fmt::format("{:.0f} GiB", gib);
}

std::string cores(std::int64_t milliCores) {
  if (milliCores >= 1000)
    return fmt::format("{:.2f} cores", static_cast<double>(milliCores) / 1000);
  return fmt::format("{}m", milliCores);
}

std::string byteRate(std::int64_t bytesPerSecond) {
  const double rate = static_cast<double>(bytesPerSecond);
  if (rate >= kGiB) return fmt::format("{:.1f} GB/s", rate / kGiB);
  if (rate >= kMiB) return fmt::format("{:.1f} MB/s", rate / kMiB);
  // Tested on the integer so small rates print exactly; what falls through lies between 1 KiB and
  // 1 MiB, e.g. 2048 becomes "2 kB/s".
  if (bytesPerSecond < 1024) return fmt::format("{} B/s", bytesPerSecond);
  return fmt::format("{:.0f} kB/s", rate / kKiB);
}

std::string gpuMemCell(const PodGPU &gpu) {
  // An empty optional means no reading, which differs from a measured zero: that prints "0.0 GiB".
  if (!gpu.usedMemoryMiB) return "- / " + mibToGiB(gpu.bookedMemoryMiB);
  return usedOfBooked(*gpu.usedMemoryMiB, gpu.bookedMemoryMiB);
}

std::string bookedShareCell(const PodGPU &gpu) {
  // Without a card size there is nothing to compare the booking with, so only its amount is shown.
  if (gpu.cardMemoryMiB <= 0) return mibToGiB(gpu.bookedMemoryMiB) + " booked";
  const std::string card = mibToGiB(gpu.cardMemoryMiB);
  if (gpu.bookedMemoryMiB < gpu.cardMemoryMiB) {
    return fmt::format("slice of {}, {}", card, gpu.shared ? "shared" : "sole tenant");
  }
  return fmt::format("whole card ({})", card);
}

std::string podGPUSummary(const std::vector<PodGPU> &gpus) {
  if (gpus.empty()) return "-";
  std::int64_t used = 0, booked = 0;
  bool measured = false;
  for (const PodGPU &gpu : gpus) {
    booked += gpu.bookedMemoryMiB;
    // One reading is enough for a share. Cards without one still count as booked: 512 MiB used on
    // one of two cards booked at 1024 MiB each shows 25%.
    if (gpu.usedMemoryMiB) {
      used += *gpu.usedMemoryMiB;
      measured = true;
    }
  }
  if (!measured) return "- / " + mibToGiB(booked);
  return usedOfBooked(used, booked);
}

} // namespace vantor::cli
