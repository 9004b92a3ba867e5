// The stock validators of positional words.
#include "base/text.h"
#include "cmdline/command.h"

namespace vantor::cmdline::args {

// Treats the first word as a mistyped subcommand, so the error names that word and the command's
// path instead of a count.
ArgsValidator none() {
  return [](const Command &command, const std::vector<std::string> &words) -> Status {
    if (words.empty()) return {};
    return failf("unknown command {} for {}", text::quote(words.front()),
                 text::quote(command.commandPath()));
  };
}

ArgsValidator exactly(int n) {
  // `n` is captured by value because the validator outlives this call.
  return [n](const Command &, const std::vector<std::string> &words) -> Status {
    const auto count = static_cast<int>(words.size());
    if (count == n) return {};
    return failf("accepts {} arg(s), received {}", n, count);
  };
}

ArgsValidator atMost(int n) {
  return [n](const Command &, const std::vector<std::string> &words) -> Status {
    const auto count = static_cast<int>(words.size());
    if (count <= n) return {};
    return failf("accepts at most {} arg(s), received {}", n, count);
  };
}

ArgsValidator atLeast(int n) {
  return [n](const Command &, const std::vector<std::string> &words) -> Status {
    // The cast keeps the comparison signed; against an unsigned size, a negative `n` would become
    // a huge minimum.
    const auto count = static_cast<int>(words.size());
    if (count >= n) return {};
    return failf("requires at least {} arg(s), only received {}", n, count);
  };
}

// Both bounds are included: range(1, 2) accepts one or two words. If `lo` is above `hi`, every
// count is refused.
ArgsValidator range(int lo, int hi) {
  return [lo, hi](const Command &, const std::vector<std::string> &words) -> Status {
    const auto count = static_cast<int>(words.size());
    if (count >= lo && count <= hi) return {};
    return failf("accepts between {} and {} arg(s), received {}", lo, hi, count);
  };
}

// Accepts every list of words, the empty one too.
ArgsValidator any() {
  return [](const Command &, const std::vector<std::string> &) -> Status { return {}; };
}

} // namespace vantor::cmdline::args
