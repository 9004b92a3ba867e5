/*
 * Pins how a placement is judged and described while a command waits for it. The placement helper
 * builds a record from a phase and a desired state; waitState turns the pair into a WaitState, and
 * waitProgress turns the record into one status line. A desired state of Suspended gives Parked
 * unless the phase is Failed, which wins either way.
 */
#include "cli/kit/placement_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::cli {
namespace {

apitypes::Placement placement(std::string phase, std::string desiredState = "Running") {
  apitypes::Placement p;
  p.name = "q";
  p.desiredState = std::move(desiredState);
  // An empty phase leaves status unset, so the "" cases exercise a placement without any status;
  // waitProgress prints "-" for it.
  if (!phase.empty()) {
    p.status.emplace();
    p.status->phase = std::move(phase);
  }
  return p;
}

TEST(PlacementWait, StateByPhaseAndDesiredState) {
  const struct {
    const char *phase;
    const char *desired;
    WaitState state;
  } cases[] = {
      {"Ready", "Running", WaitState::Started},
      {"Live", "Running", WaitState::Started},
      {"Failed", "Running", WaitState::Failed},
      {"Failed", "Suspended", WaitState::Failed},
      {"Pending", "Running", WaitState::Waiting},
      {"AwaitingCapacity", "Running", WaitState::Waiting},
      {"Displaced", "Running", WaitState::Waiting}, // a resume may still bring it back
      {"", "Running", WaitState::Waiting},
      {"Suspended", "Suspended", WaitState::Parked},
      {"Pending", "Suspended", WaitState::Parked},
      {"Suspended", "Running", WaitState::Waiting}, // just resumed, not yet seen starting
  };
  for (const auto &c : cases) {
    EXPECT_EQ(waitState(placement(c.phase, c.desired)), c.state) << c.phase << "/" << c.desired;
  }
}

TEST(PlacementWait, ProgressShowsPhaseMessageAndDownload) {
  EXPECT_EQ(waitProgress(placement(""), {}), "q: -");
  apitypes::Placement p = placement("Pending");
  EXPECT_EQ(waitProgress(p, {}), "q: Pending");
  p.status->message = "pulling the image";
  EXPECT_EQ(waitProgress(p, {}), "q: Pending - pulling the image");
  p.status->download = apitypes::DownloadStatus{"3.1 GB", "14 GB", 22, "80 MB/s", "2m", {}};
  EXPECT_EQ(waitProgress(p, {}),
            "q: Pending - pulling the image · 3.1 GB / 14 GB (22 %), 80 MB/s, ETA 2m");
  p.status->download.reset();
  // A control character in the message becomes one space, so the progress stays on one line: the
  // newline, ESC, BEL and DEL here give four spaces.
  p.status->message = "two\nlines \x1b]0;title\x07 and\x7f";
  EXPECT_EQ(waitProgress(p, {}), "q: Pending - two lines  ]0;title  and ");
}

} // namespace
} // namespace vantor::cli
