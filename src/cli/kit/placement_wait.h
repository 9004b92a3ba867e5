// Waiting for ordered placements to start: the --wait and --timeout flags of placement create,
// update, restart and resume and of apply, the look at one placement, and the wait itself.
#pragma once

#include "apitypes/placement.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "cli/kit/options.h"
#include "client/client.h"
#include "cmdline/command.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace vantor::cli {

inline constexpr Duration kDefaultWaitTimeout = std::chrono::minutes(15);

// How often a wait looks at the placements: 5 seconds (tests shorten it, see poll_interval.h).
Duration placementPollInterval();

struct WaitFlags {
  bool wait = false;
  Duration timeout = kDefaultWaitTimeout;

  // Registers --wait and --timeout on `command`, bound to this record.
  void addTo(cmdline::Command &command);
  // Refuses --timeout without --wait and a time-out that is not positive.
  Status check(const cmdline::Command &command) const;
};

// Where a placement stands for someone waiting for it to start.
enum class WaitState {
  Waiting, // starting, queued, or anything else that may still end well
  Started, // phase Ready or Live
  Failed,  // phase Failed
  Parked,  // suspended on purpose (desiredState Suspended): it will not start by itself
};
WaitState waitState(const apitypes::Placement &placement);

// The progress of one placement on one line: "NAME: PHASE", then " - " and the status message,
// then " · " and the download line, each when there is one; control characters become blanks.
std::string waitProgress(const apitypes::Placement &placement,
                         std::chrono::system_clock::time_point now);

// Looks at every named placement now and then every `interval` until each has started (Ready or
// Live). A Failed placement ends the wait with its status message, a suspended one with a hint
// to resume it; after `timeout` the wait ends with an error naming the last phase of each
// placement still starting. At a terminal, standard error shows one progress line rewritten in
// place; elsewhere nothing is shown. Cancelling `ctx` stops the wait and leaves the orders as
// they are. Returns the placements as last seen, in the order of `names`.
Result<std::vector<apitypes::Placement>>
waitForPlacements(const client::Client &client, const Context &ctx,
                  const std::vector<std::string> &names, Duration timeout, std::ostream &err,
                  Duration interval = placementPollInterval());

// The wait after a command's order when --wait was given: waits for `names`, then tells people
// (not structured output) "placement NAME is ready (phase: PHASE)" per placement. Without
// --wait, nothing.
Status waitAfterOrder(const RootOptions &options, cmdline::CommandRun &run, const WaitFlags &flags,
                      const client::Client &client, const std::vector<std::string> &names);

} // namespace vantor::cli
