/*
 * Feeds server versions from the state file, API replies and a probe into one UpdateNotifier,
 * which saves new ones and prints the notice. startVersionWatch installs the notifier first, then
 * replays the stored version, and probes only if the entry is missing or stale. setPersisted has
 * to come before the stored version is observed, or observe would write the same value back.
 * Failures to resolve the server or to probe it are dropped, so the user's command goes on.
 */
#include "cli/tools/update_check.h"

#include "base/environment.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/state.h"
#include "cli/tools/version.h"
#include "client/client.h"

#include <fmt/ostream.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace vantor::cli {

namespace {

constexpr auto kDefaultCheckInterval = std::chrono::hours(24);

// True when the entry was checked less than `interval` ago.
bool checkedRecently(const ServerState &entry, Duration interval) {
  // An entry without a check time counts as stale and leads to a probe.
  if (!entry.checkedAt) return false;
  const auto now = std::chrono::system_clock::now();
  // With an interval of 0 this is false for any past check, so setting the interval to 0 probes on
  // every API command.
  return now - entry.checkedAt->time < interval;
}

} // namespace

UpdateNotifier::UpdateNotifier(std::string clientVersion, std::string server, std::ostream &out)
    : clientVersion_(std::move(clientVersion)), server_(std::move(server)), out_(out) {}

void UpdateNotifier::setPersisted(std::string version) {
  std::lock_guard lock(mu_);
  persisted_ = std::move(version);
}

void UpdateNotifier::observe(std::string_view version) {
  const std::string seen(text::trimSpace(version));
  if (seen.empty()) return;
  // Held across saving and printing, so two threads that bring the same new version cannot both
  // write it or both print the notice.
  std::lock_guard lock(mu_);
  if (seen != persisted_) {
    rememberServerVersion(server_, seen);
    persisted_ = seen;
  }
  // told_ is set only on a mismatch: a matching version seen first does not use up the one notice.
  if (!told_ && !sameVersion(seen, clientVersion_)) {
    told_ = true;
    fmt::print(out_, "vantor: control plane runs {}, this client is {} - run 'vantor update'\n",
               text::terminalSafe(seen), clientVersion_);
    out_.flush();
  }
}

bool updateCheckEnabled(std::string_view clientVersion) {
  const std::string setting = text::toLower(env::value("VANTOR_UPDATE_CHECK"));
  if (setting == "0" || setting == "no" || setting == "off" || setting == "false") return false;
  const std::string_view version = text::trimSpace(clientVersion);
  return !version.empty() && version != "dev";
}

Duration checkInterval() {
  const std::string setting(text::trimSpace(env::value("VANTOR_UPDATE_CHECK_INTERVAL")));
  // A negative duration is treated like text that does not parse and gives way to the default.
  if (auto parsed = parseDuration(setting); parsed && *parsed >= Duration::zero()) return *parsed;
  return kDefaultCheckInterval;
}

Result<std::string> probeVersion(const Context &ctx, const std::string &server) {
  VANTOR_TRY_ASSIGN(client::ClientPtr plain, client::New(server, ""));
  VANTOR_TRY_ASSIGN(client::VersionInfo info, plain->Version(ctx.withTimeout(kProbeTimeLimit)));
  return info.version;
}

void startVersionWatch(RootOptions &options, const cmdline::CommandRun &run,
                       const std::string &clientVersion) {
  if (!updateCheckEnabled(clientVersion) || localCommand(run.command)) return;
  auto resolved = options.resolve();
  if (!resolved || resolved->first.empty()) return;
  const std::string &server = resolved->first;

  auto notifier = std::make_shared<UpdateNotifier>(clientVersion, server, run.err);
  // The callback shares ownership of the notifier, which keeps it alive after this function
  // returns. Installing it before the early return below means replies are watched even when no
  // probe is due.
  options.onServerVersion = [notifier](const std::string &version) { notifier->observe(version); };

  const ServerStates states = loadState();
  const auto entry = states.find(serverKey(server));
  if (entry != states.end()) {
    if (!entry->second.version.empty()) {
      notifier->setPersisted(entry->second.version);
      notifier->observe(entry->second.version);
    }
    if (checkedRecently(entry->second, checkInterval())) return;
  }
  if (auto version = probeVersion(run.context, server)) notifier->observe(*version);
}

} // namespace vantor::cli
