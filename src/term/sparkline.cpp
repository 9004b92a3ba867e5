/*
 * Draws numbers as text: a usage bar, a one-line sparkline and a Braille graph of several rows.
 * Both graphs keep the newest values that fit, take the top of the scale from those and the
 * ceiling, and round each value to a step. NaN stands for a missing sample, which lights nothing
 * and does not affect the scale.
 */
#include "term/sparkline.h"

#include "term/width.h"

#include <algorithm>
#include <cmath>

namespace vantor::term {

namespace {

constexpr const char *kPartialCells[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉"};
// The lowest step is still visible, so a zero draws a mark and a blank is left to mean no sample.
constexpr const char *kRamp[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// Dot bits of a Braille cell, top to bottom, for the left and the right dot column.
constexpr unsigned kLeftDots[] = {0x01, 0x02, 0x04, 0x40};
constexpr unsigned kRightDots[] = {0x08, 0x10, 0x20, 0x80};

// The scale top: the ceiling, or the largest real value when that is larger.
double scaleMax(std::span<const double> values, double ceiling) {
  // With a ceiling of 0 and no positive value the result is 0, so callers must check it before
  // dividing.
  double top = ceiling;
  for (double v : values)
    if (!std::isnan(v)) top = std::max(top, v);
  return top;
}

std::span<const double> newest(std::span<const double> values, std::size_t count) {
  return values.size() > count ? values.last(count) : values;
}

void appendBraille(std::string &out, unsigned bits) {
  if (bits == 0) {
    out += ' ';
    return;
  }
  // UTF-8 in three bytes: a full left column has bits 0x47, so code 0x2847 becomes E2 A1 87.
  const unsigned code = 0x2800 + bits;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

// The samples of a graph n samples wide: the newest n values, a short history stretched to n.
std::vector<double> graphSamples(std::span<const double> values, std::size_t n) {
  std::span<const double> kept = newest(values, n);
  // A single value is not stretched, since that would draw a flat history that was never measured.
  if (kept.size() <= 1 || kept.size() >= n) return {kept.begin(), kept.end()};
  // Values are repeated, not interpolated: 3 values over n = 8 use the indices 0 0 0 1 1 1 2 2.
  std::vector<double> stretched(n);
  for (std::size_t i = 0; i < n; ++i)
    stretched[i] = kept[kept.size() * i / n];
  return stretched;
}

} // namespace

std::size_t realCount(std::span<const double> values) {
  return static_cast<std::size_t>(
      std::count_if(values.begin(), values.end(), [](double v) { return !std::isnan(v); }));
}

std::string bar(std::int64_t used, std::int64_t total, int width) {
  // The brackets take two columns and at least one cell remains, so a width below 3 still gives
  // three columns.
  const std::int64_t inner = std::max(width - 2, 1);
  if (used < 0 || total <= 0) return "[" + term::repeatText("·", static_cast<int>(inner)) + "]";
  // Starts out full, which is what use at or above the total keeps.
  std::int64_t eighths = inner * 8;
  if (used < total) {
    // Width 12 gives 10 cells or 80 eighths; 1 of 3 rounds to 27, drawn as 3 full cells, one of
    // three eighths and 6 empty.
    eighths = std::llround(static_cast<double>(used) / static_cast<double>(total) *
                           static_cast<double>(inner * 8));
    // A little use shows, and a bar that is not full never looks full.
    if (used > 0) eighths = std::clamp<std::int64_t>(eighths, 1, inner * 8 - 1);
  }
  const std::int64_t full = eighths / 8;
  const std::int64_t partial = eighths % 8;
  std::string out = "[" + term::repeatText("█", static_cast<int>(full));
  if (partial != 0) out += kPartialCells[partial - 1];
  out += term::repeatText("░", static_cast<int>(inner - full - (partial != 0 ? 1 : 0)));
  return out + "]";
}

std::string sparkline(std::span<const double> values, int width, double ceiling) {
  if (width <= 0) return {};
  if (realCount(values) < 2) return std::string(static_cast<std::size_t>(width), ' ');
  const std::span<const double> kept = newest(values, static_cast<std::size_t>(width));
  const double top = scaleMax(kept, ceiling);
  // A short history is padded on the left, so the newest value stays at the right edge.
  std::string out(static_cast<std::size_t>(width) - kept.size(), ' ');
  for (double v : kept) {
    if (std::isnan(v)) {
      out += ' ';
      continue;
    }
    // With top 100, a value of 50 gives 3.5, which rounds to step 4; negative values end at step
    // 0.
    const long level = top <= 0 ? 0 : std::clamp(std::lround(v / top * 7), 0L, 7L);
    out += kRamp[level];
  }
  return out;
}

std::vector<std::string> brailleGraph(std::span<const double> values, int width, int rows,
                                      bool downward, double ceiling) {
  rows = std::max(rows, 0);
  std::vector<std::string> lines(static_cast<std::size_t>(rows));
  if (width <= 0 || rows == 0) return lines;
  const std::size_t n = 2 * static_cast<std::size_t>(width);
  const std::vector<double> samples = graphSamples(values, n);
  const double top = scaleMax(samples, ceiling);
  const long dots = 4L * rows;

  // Dot heights per sample position; the newest sample is the right column of the last cell.
  std::vector<long> levels(n, 0);
  // Non-zero only for an empty or single-value history, whose one sample then lands in the last
  // column.
  const std::size_t offset = n - samples.size();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double v = samples[i];
    if (std::isnan(v) || top <= 0) continue;
    long level = std::lround(v / top * static_cast<double>(dots));
    // A small positive value keeps one dot, which sets it apart from zero.
    if (v > 0) level = std::max(level, 1L);
    levels[offset + i] = std::clamp(level, 0L, dots);
  }

  for (int r = 0; r < rows; ++r) {
    std::string &line = lines[static_cast<std::size_t>(r)];
    line.reserve(static_cast<std::size_t>(width) * 3);
    for (int cell = 0; cell < width; ++cell) {
      unsigned bits = 0;
      for (int column = 0; column < 2; ++column) {
        const long level = levels[2 * static_cast<std::size_t>(cell) + column];
        for (int k = 0; k < 4; ++k) {
          // Dot rows count from the top of the whole graph. With 2 rows (8 dots) and level 3,
          // upward lights dot rows 5 to 7, all in the lower text row, and downward lights 0 to 2.
          const long dotRow = 4L * r + k;
          const bool lit = downward ? dotRow < level : dotRow >= dots - level;
          if (lit) bits |= column == 0 ? kLeftDots[k] : kRightDots[k];
        }
      }
      appendBraille(line, bits);
    }
  }
  return lines;
}

} // namespace vantor::term
