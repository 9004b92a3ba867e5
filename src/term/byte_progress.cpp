#include "term/byte_progress.h"

#include <fmt/format.h>

#include <array>

namespace vantor::term {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

} // namespace

std::string formatBytes(std::uint64_t bytes) {
  static constexpr std::array<const char *, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return fmt::format("{} B", bytes);
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // The next unit as soon as the rounded value would read 1024.0.
  while (value >= 1023.95 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

ByteProgress::ByteProgress(std::ostream &err, bool shown, std::string verb)
    : err_(err), shown_(shown), verb_(std::move(verb)) {}

void ByteProgress::add(std::uint64_t n) {
  std::lock_guard guard(mu_);
  total_ += n;
  if (!shown_ || finished_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  draw();
}

void ByteProgress::finish() {
  std::lock_guard guard(mu_);
  if (!shown_ || finished_) return;
  finished_ = true;
  if (!drawn_) return;
  draw();
  err_ << "\n";
  err_.flush();
}

// Carriage return and the line, padded with blanks over the rest of a longer earlier line
// (no escape sequence, so it works on any terminal).
void ByteProgress::draw() {
  const std::string line = fmt::format("{} {}", verb_, formatBytes(total_));
  const std::size_t pad = lastWidth_ > line.size() ? lastWidth_ - line.size() : 0;
  err_ << "\r" << line << std::string(pad, ' ');
  err_.flush();
  lastWidth_ = line.size();
  drawn_ = true;
}

} // namespace vantor::term
