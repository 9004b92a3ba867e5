/*
 * Sorts phase words into good, in progress, bad and other, and maps the first three to styles of a
 * palette. stylePhase() applies the result for the process's own palette; a word in none of the
 * lists comes back as it was.
 */
#include "cli/kit/style.h"

#include "term/tty.h"

#include <unistd.h>

namespace vantor::cli {

namespace {

enum class PhaseKind { Good, InProgress, Bad, Other };

PhaseKind phaseKind(std::string_view phase) {
  constexpr std::string_view kGood[] = {"Live", "Ready", "Succeeded"};
  constexpr std::string_view kInProgress[] = {"Pending",         "Running",    "CanaryGate",
                                              "Converting",      "Validating", "AwaitingDeploy",
                                              "AwaitingCapacity"};
  constexpr std::string_view kBad[] = {"Failed", "Displaced", "BlockedOnEntitlement",
                                       "BlockedOnMaterializer"};
  auto among = [phase](const auto &words) {
    for (std::string_view word : words)
      if (word == phase) return true;
    return false;
  };
  if (among(kGood)) return PhaseKind::Good;
  if (among(kInProgress)) return PhaseKind::InProgress;
  if (among(kBad)) return PhaseKind::Bad;
  return PhaseKind::Other;
}

} // namespace

bool isTTY() {
  return term::isTerminal(STDIN_FILENO) && term::isTerminal(STDOUT_FILENO);
}

// The returned pointer refers into `palette`, so it must not be used after that palette is gone.
// Callers have to handle null, which is the answer for "live" as much as for an unknown word.
const term::Style *phaseStyle(std::string_view phase, const term::Palette &palette) {
  switch (phaseKind(phase)) {
  case PhaseKind::Good:
    return &palette.good;
  case PhaseKind::InProgress:
    return &palette.accent;
  case PhaseKind::Bad:
    return &palette.bad;
  case PhaseKind::Other:
    return nullptr;
  }
  // The switch returns for each named kind; this covers a value outside the enumeration.
  return nullptr;
}

std::string stylePhase(std::string_view text) {
  const term::Style *style = phaseStyle(text, term::palette());
  return style ? style->render(text) : std::string(text);
}

std::string plain(std::string_view text) {
  return std::string(text);
}

} // namespace vantor::cli
