// A spinner: a title behind an animated braille frame, shown while work runs in the background.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantor::term {

inline constexpr std::array<std::string_view, 8> kSpinnerFrames = {"⣾", "⣽", "⣻", "⢿",
                                                                   "⡿", "⣟", "⣯", "⣷"};
inline constexpr std::chrono::milliseconds kSpinnerTick{100}; // ten frames per second

// The line drawn for frame number `tick`: the frame and the title.
std::string spinnerLine(std::string_view title, std::size_t tick);

// Runs `work` on a background thread and animates the spinner on standard error (when it is a
// terminal) until the work ends or `context` ends; the line is cleared afterwards. The work is
// expected to end soon after `context` does: it is always waited for, so nothing it uses
// outlives this call.
void spinWhile(std::string_view title, const Context &context, const std::function<void()> &work);

// The result of `work`, computed under a spinner titled `title`.
template <class T>
Result<T> runWithSpinner(std::string_view title, const Context &context,
                         const std::function<Result<T>()> &work) {
  std::optional<Result<T>> result;
  spinWhile(title, context, [&] { result.emplace(work()); });
  return std::move(*result);
}

} // namespace vantor::term
