// The version watch: notices when the control plane runs another build than this client and
// says so once per run on standard error. It learns the server's version from the state file,
// from a short probe at most once per check interval, and from the version header of every
// API reply.
#pragma once

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "cli/kit/options.h"

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// At most one per process. Fed server versions from any thread; writes the state file once per
// new version and prints the notice at most once.
class UpdateNotifier {
public:
  UpdateNotifier(std::string clientVersion, std::string server, std::ostream &out);

  // The version the state file already holds for this server: observing it again writes
  // nothing.
  void setPersisted(std::string version);

  // Feeds a server version (blank ones are ignored).
  void observe(std::string_view version);

private:
  const std::string clientVersion_;
  const std::string server_; // as resolved (the state file keys it without user information)
  std::ostream &out_;

  std::mutex mu_; // guards the two below
  std::string persisted_;
  bool told_ = false;
};

// The watch runs unless VANTOR_UPDATE_CHECK is 0, no, off or false (any letter case), and never
// for a blank or "dev" client version.
bool updateCheckEnabled(std::string_view clientVersion);

// VANTOR_UPDATE_CHECK_INTERVAL as a duration of 0 or more; 24 hours when unset or invalid.
Duration checkInterval();

// How long the probe may delay a command.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{1500};

// The server's version from GET /v1/version with a plain client (no token, no retries, no debug
// log), bounded by kProbeTimeLimit.
Result<std::string> probeVersion(const Context &ctx, const std::string &server);

// Called by the root's persistent pre-run hook before every command: for API commands with the
// check enabled, installs the notifier as options.onServerVersion, reports a skew the state file
// already knows, and probes the server when its entry is older than the check interval. Never
// fails and never reports an error of its own.
void startVersionWatch(RootOptions &options, const cmdline::CommandRun &run,
                       const std::string &clientVersion);

} // namespace vantor::cli
