// Text charts of the status picture: a bar of used against total, a sparkline of a history
// series, and a Braille dot graph. Each returns exactly the cells it was asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantor::term {

// "[████▌░░░]": exactly `width` cells (at least 3); dots when there is nothing to compare.
std::string bar(std::int64_t used, std::int64_t total, int width);

// The newest `width` values on an eight-level ramp, exactly `width` cells (empty for width
// <= 0); blanks for gaps and when fewer than two values are real.
std::string sparkline(std::span<const double> values, int width, double ceiling);

// `rows` lines of `width` Braille cells, two samples per cell, the newest at the right; bars
// grow from the bottom, or hang from the top when `downward`.
std::vector<std::string> brailleGraph(std::span<const double> values, int width, int rows,
                                      bool downward, double ceiling);

// How many values are not NaN.
std::size_t realCount(std::span<const double> values);

} // namespace vantor::term
