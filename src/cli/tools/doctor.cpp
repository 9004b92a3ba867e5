/*
 * Runs a fixed series of checks on the client's set-up and prints each result as soon as it is
 * known, from the configuration file through the server to the local tools and the terminal. One
 * unauthenticated request feeds the server, TLS, version and clock checks; the token check makes
 * its own request. When the server cannot be asked, the checks that depend on it are reported as
 * skipped and the local ones still run. Every result passes through one reporting callback, which
 * also remembers whether a check failed and so decides the exit status.
 */
#include "cli/tools/doctor.h"

#include "apitypes/json_codec.h"
#include "apitypes/placement.h"
#include "base/files.h"
#include "base/text.h"
#include "cli/kit/config.h"
#include "cli/kit/record_text.h"
#include "cli/tools/doctor_check.h"
#include "http/transport.h"
#include "http/trust.h"
#include "http/url.h"
#include "term/color.h"
#include "term/palette.h"
#include "term/tty.h"

#include <fmt/ostream.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::cli {

namespace {

using Level = CheckResult::Level;
using Report = std::function<void(const CheckResult &)>;

// Each network check waits at most this long.
constexpr std::chrono::seconds kNetworkBound{5};
// Slower answers make every command feel sluggish: worth a warning.
constexpr std::chrono::milliseconds kSlowServer{2000};
// Caps the reply body at 65536 bytes, as the URL may name some other server that answers with a
// large page.
constexpr std::size_t kProbeBodyLimit = 64 * 1024;
// Certificates renewed late break every client at once.
constexpr std::chrono::hours kCertificateWarning{14 * 24};

// The figures in this text are written out by hand: the 14 days repeat kCertificateWarning and the
// 5 s repeat kNetworkBound, so a change to either constant needs the same change here.
constexpr const char *kDoctorLong =
    R"(Checks the set-up this client runs in and prints one line per check:
"ok", "warn", "fail" or "skip" (a server check without a server to ask),
the check and what was found, and for warn and fail a line with the fix.

  config   the configuration file is readable and private (mode 0600; a
           file other users may read fails, a missing one is a warning)
  server   the server (--server, VANTOR_SERVER or the context) answers,
           and how fast
  tls      the protocol of an https server, the certificate authorities
           trusted, and the days the server's certificate stays valid
           (a warning under 14); a refused certificate fails with why
  version  the server's version against this client's: a warning saying
           which is newer when they differ
  token    the server accepts the token (one small authenticated read)
  clock    this machine's clock against the server's Date (warn beyond
           30 s, fail beyond 5 min)
  less     the pager of the log commands is on PATH (or PAGER is set)
  rclone   data sync's preferred engine is on PATH
  colour   what the terminal can show (NO_COLOR respected)

Each network check gives up after 5 s; without a server the local checks
still run. The token is never shown. Exit status 1 when a check fails;
warnings alone exit 0.)";

// Handed to renderCheck as its styling callback. The switch has no default, which lets a compiler
// warn about a level added later; the return after it leaves such a word unstyled.
std::string levelColour(Level level, std::string_view word) {
  switch (level) {
  case Level::Ok:
    return term::styleGood().render(word);
  case Level::Warn:
    return term::styleWarn().render(word);
  case Level::Fail:
    return term::styleBad().render(word);
  case Level::Skip:
    return term::styleHint().render(word);
  }
  return std::string(word);
}

// Goes from the most basic problem to the most specific and returns the first one found, so the
// user gets one fix at a time: no path, no file, not a regular file, not readable, not loadable,
// too widely readable.
CheckResult configCheck() {
  auto path = configPath();
  if (!path) return {Level::Fail, "config", path.error().message(), "set HOME"};
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes the type test below and the
  // mode shown is the target's. errno must be read before another call can overwrite it.
  if (::stat(path->c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return {Level::Warn, "config", fmt::format("no file at {}", *path),
              "run 'vantor login' to save a server and token there"};
    }
    return {Level::Fail, "config", fmt::format("{}: {}", *path, std::strerror(errno)), ""};
  }
  if (!S_ISREG(info.st_mode)) {
    return {Level::Fail, "config", fmt::format("{} is not a regular file", *path),
            "remove it and run 'vantor login'"};
  }
  if (::access(path->c_str(), R_OK) != 0) {
    return {Level::Fail, "config",
            fmt::format("{} is not readable: {}", *path, std::strerror(errno)),
            fmt::format("chmod 600 {}", *path)};
  }
  // Loading comes before the mode test, so a file that is both malformed and open to others is
  // reported as malformed first.
  if (auto loaded = loadConfig(); !loaded) {
    return {Level::Fail, "config", loaded.error().message(),
            "correct the file, or remove it and run 'vantor login'"};
  }
  // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky bits:
  // st_mode 0100600 becomes 0600, which the format below prints as "0600".
  const unsigned mode = info.st_mode & 07777;
  if (exposesTokens(mode)) {
    return {Level::Fail, "config", exposedModeProblem(*path, mode),
            fmt::format("chmod 600 {}", *path)};
  }
  return {Level::Ok, "config", fmt::format("{} (mode {:04o})", *path, mode), ""};
}

// One unauthenticated GET of /v1/version: what it answered, how long it took and the middle of
// that time on this machine's clock (what the server's Date is compared with).
struct Probe {
  http::Response reply;
  std::chrono::milliseconds latency{};
  std::chrono::system_clock::time_point midpoint;
};

// Bounded by `ctx` alone, so that running out of time reads as its deadline.
Result<Probe> probeServer(const Context &ctx, const std::string &base) {
  http::Request request;
  request.url = base + "/v1/version";
  request.bodyLimit = kProbeBodyLimit;
  request.describeTls = true;
  // Two clocks are read because each serves one purpose: the steady clock measures the latency
  // without being moved by clock adjustments, while the wall clock gives a time that can be
  // compared with the server's Date. With a wall start of 12:00:00.000 and 400 ms elapsed, the
  // midpoint is 12:00:00.200.
  const auto wallStart = std::chrono::system_clock::now();
  const auto start = std::chrono::steady_clock::now();
  VANTOR_TRY_ASSIGN(http::Response reply, http::exchange(ctx, request));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return Probe{std::move(reply), std::chrono::duration_cast<std::chrono::milliseconds>(elapsed),
               wallStart +
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed / 2)};
}

// The status is judged before the speed, so a slow error reply is a failure and not a warning. An
// answer in exactly 2000 ms still counts as ok.
CheckResult serverVerdict(const std::string &shown, const Probe &probe) {
  if (probe.reply.status != 200) {
    return {Level::Fail, "server",
            fmt::format("{} answered HTTP {} to GET /v1/version", shown, probe.reply.status),
            "check that the URL names the vantor API (--server, VANTOR_SERVER or the context)"};
  }
  if (probe.latency > kSlowServer) {
    return {Level::Warn, "server",
            fmt::format("{} reachable, but slow ({} ms)", shown, probe.latency.count()),
            "check the network or proxy between here and the server"};
  }
  return {Level::Ok, "server", fmt::format("{} reachable ({} ms)", shown, probe.latency.count()),
          ""};
}

// Names the file, the directory or both, then where the setting came from: a file F and a
// directory D from source S read "F and D (from S)". An empty source means nothing was configured.
std::string trustedAuthoritiesText() {
  const http::TrustedAuthorities trusted = http::trustedAuthorities();
  if (trusted.source.empty()) return "the system's authorities";
  std::string where = trusted.file;
  if (!trusted.directory.empty()) where += (where.empty() ? "" : " and ") + trusted.directory;
  return fmt::format("{} (from {})", where, trusted.source);
}

constexpr const char *kTrustFix =
    "a private authority: --certificate-authority FILE, or certificate-authority in the context "
    "(vantor login --certificate-authority FILE)";

// The connection's protocol, the authorities trusted and how long the certificate stays valid.
CheckResult tlsCheck(const std::string &server, const Probe &probe) {
  if (!text::hasPrefix(server, "https:")) {
    return {Level::Skip, "tls", "the server speaks plain http", ""};
  }
  if (!probe.reply.tls) {
    return {Level::Skip, "tls", "the TLS library did not describe the connection", ""};
  }
  const http::TlsDetails &tls = *probe.reply.tls;
  std::string detail =
      fmt::format("{}, trusting {}", orDash(tls.protocol), trustedAuthoritiesText());
  // Without an expiry date there is nothing to warn about, so the protocol and authorities alone
  // make an ok result.
  if (!tls.certificateExpiry) return {Level::Ok, "tls", detail, ""};
  // Casting to hours cuts off the started hour and the division cuts off the started day: 13 days
  // 23.5 hours left is 335 hours, shown as 13 days and a warning, while exactly 336 hours is 14
  // days and ok.
  const auto left = std::chrono::duration_cast<std::chrono::hours>(
      *tls.certificateExpiry - std::chrono::system_clock::now());
  const long days = static_cast<long>(left.count() / 24);
  detail += fmt::format(", certificate valid for {} more day{}", days, days == 1 ? "" : "s");
  if (left < kCertificateWarning) {
    return {Level::Warn, "tls", detail, "the server's certificate must be renewed soon"};
  }
  return {Level::Ok, "tls", detail, ""};
}

// Expects the probe's reply to have status 200; serverChecks makes sure of that, since the body of
// an error reply would be reported here as unreadable.
CheckResult versionCheck(const std::string &clientVersion, const Probe &probe) {
  client::VersionInfo info;
  if (auto decoded = apitypes::decodeJSON(probe.reply.body, info); !decoded) {
    return {Level::Warn, "version",
            fmt::format("the server's reply is unreadable: {}", decoded.error()),
            "check that the URL names the vantor API"};
  }
  return versionVerdict(clientVersion, info.version);
}

// Asks for a single placement, which is enough to learn whether the token is accepted. A 401 means
// the token itself was refused; a 403 means it was recognised but lacks the right to list, hence
// only a warning. Other errors, a timeout included, fail without suggesting a fix.
CheckResult tokenCheck(const Context &ctx, const client::Client &api, const std::string &token) {
  if (token.empty()) {
    return {Level::Fail, "token", "none configured",
            "run 'vantor login', or pass --token or set VANTOR_TOKEN"};
  }
  client::ListOptions one;
  one.limit = 1;
  auto listed = api.ListPlacementsPage(ctx.withTimeout(kNetworkBound), one);
  if (listed) return {Level::Ok, "token", "accepted by the server", ""};
  const client::ApiError *refusal = client::asError(listed.error());
  if (refusal != nullptr && refusal->statusCode == 401) {
    return {Level::Fail, "token", "refused by the server (HTTP 401)",
            "run 'vantor login' for a new token"};
  }
  if (refusal != nullptr && refusal->statusCode == 403) {
    return {Level::Warn, "token", "accepted, but it may not list placements (HTTP 403)",
            "ask your workspace admin for the rights you need"};
  }
  return {Level::Fail, "token", fmt::format("could not be checked: {}", listed.error()), ""};
}

// Both times come from the probe, so the time the token check takes in between does not shift the
// result. A positive skew means the server is ahead: Date 12:00:10 against a midpoint of
// 12:00:10.200 gives 10.500 - 10.200 = +300 ms.
CheckResult clockCheck(const Probe &probe) {
  const std::string date = probe.reply.headers.get("Date");
  if (date.empty()) return {Level::Skip, "clock", "the server sent no Date to compare with", ""};
  auto serverTime = parseHttpDate(date);
  if (!serverTime) return {Level::Skip, "clock", serverTime.error().message(), ""};
  // The Date is cut to whole seconds: its middle is the best guess of the server's time.
  const auto skew = *serverTime + std::chrono::milliseconds(500) - probe.midpoint;
  return clockVerdict(std::chrono::duration_cast<std::chrono::milliseconds>(skew));
}

// The server, version, token and clock checks; those that cannot run say why.
void serverChecks(const RootOptions &options, const Context &runCtx, const Report &report) {
  // Keeps the report complete when the checks stop early: each name passed still gets its line,
  // with the reason it did not run.
  auto skipAll = [&](std::initializer_list<const char *> names, std::string_view why) {
    for (const char *name : names)
      report({Level::Skip, name, std::string(why), ""});
  };
  auto resolved = options.resolve();
  if (!resolved) {
    report({Level::Fail, "server", resolved.error().message(),
            "check --context, VANTOR_CONTEXT and the configuration file"});
    return skipAll({"tls", "version", "token", "clock"}, "no server to ask");
  }
  const auto &[server, token] = *resolved;
  if (server.empty()) {
    report({Level::Fail, "server", "none configured",
            "run 'vantor login --server URL', or pass --server or set VANTOR_SERVER"});
    return skipAll({"tls", "version", "token", "clock"}, "no server to ask");
  }
  // No retries: every check is one request within its bound.
  auto api = client::New(server, token);
  if (!api) {
    report({Level::Fail, "server", api.error().message(), ""});
    return skipAll({"tls", "version", "token", "clock"}, "no server to ask");
  }
  // Only this redacted form goes into the messages; the request itself uses the full URL.
  const std::string shown = http::redactUrl((*api)->Server());
  auto probe = probeServer(runCtx.withTimeout(kNetworkBound), (*api)->Server());
  if (!probe) {
    // The probe's deadline counts as slowness only while the run's own context is still live. If
    // the whole run was cancelled or ran out of time, the error's own message is used instead.
    const bool tooSlow =
        !runCtx.done() && (errors::is(probe.error(), Context::deadlineExceededError()));
    const std::string why = tooSlow
                                ? fmt::format("did not answer within {} s", kNetworkBound.count())
                                : probe.error().message();
    // A refused certificate means the server was reached, so it gets a tls failure with its reason
    // rather than the general "not reachable" line. Returning here also means tokenCheck is not
    // run against a server that is not trusted.
    if (const auto *problem = errors::as<http::CertificateProblem>(probe.error())) {
      report({Level::Fail, "server",
              fmt::format("{} answered, but its certificate was not accepted", shown), ""});
      report({Level::Fail, "tls",
              fmt::format("certificate of {} not accepted: {}; trusting {}", problem->host,
                          problem->reason, trustedAuthoritiesText()),
              kTrustFix});
      return skipAll({"version", "token", "clock"}, "the server is not trusted");
    }
    report({Level::Fail, "server", fmt::format("{} is not reachable: {}", shown, why),
            "check the URL, the network and the proxy settings (HTTPS_PROXY, NO_PROXY)"});
    return skipAll({"tls", "version", "token", "clock"}, "the server is not reachable");
  }
  report(serverVerdict(shown, *probe));
  report(tlsCheck((*api)->Server(), *probe));
  // Only the version needs a 200 reply. The token and clock checks below run whatever the status,
  // as they use their own request and the Date header.
  if (probe->reply.status == 200) {
    report(versionCheck(options.version, *probe));
  } else {
    report({Level::Skip, "version", "the server did not say", ""});
  }
  report(tokenCheck(runCtx, **api, token));
  report(clockCheck(*probe));
}

// A tool that is not found is a warning and not a failure, so it does not change the exit status.
CheckResult toolCheck(const char *name, std::string_view missing, std::string_view fix) {
  if (auto path = files::lookPath(name)) return {Level::Ok, name, *path, ""};
  return {Level::Warn, name, fmt::format("not found on PATH: {}", missing), std::string(fix)};
}

// A non-empty PAGER turns a missing less into an ok result; whether the program it names exists is
// not looked up. When less is on PATH, its location is reported even if PAGER is set.
CheckResult lessCheck() {
  const char *pager = std::getenv("PAGER");
  if (pager != nullptr && *pager != '\0' && !files::lookPath("less")) {
    return {Level::Ok, "less", "not on PATH, the log commands page with PAGER instead", ""};
  }
  return toolCheck("less", "the log commands print without a pager",
                   "install less (apt install less) or set PAGER");
}

CheckResult colourCheck() {
  const term::ColorEnvironment env = term::ColorEnvironment::fromProcess();
  // NO_COLOR set to an empty string counts as not set, and the terminal's level is then detected
  // as usual.
  if (env.noColor && !env.noColor->empty()) {
    return {Level::Ok, "colour", "off: NO_COLOR is set", ""};
  }
  // Indexed by the numeric value of ColorLevel below, so the order here must follow the order of
  // that enumeration.
  const char *names[] = {"none", "16 colours", "256 colours", "24-bit colour"};
  const term::ColorLevel level = term::detectColorLevel(env);
  const std::string termName = env.term.value_or("");
  if (level == term::ColorLevel::None) {
    return {Level::Warn, "colour",
            termName.empty() ? "none: TERM is not set" : fmt::format("none: TERM={}", termName),
            "set TERM to your terminal's type (for example xterm-256color)"};
  }
  std::string detail = fmt::format("{} (TERM={})", names[static_cast<int>(level)], termName);
  if (!term::isTerminal(STDOUT_FILENO)) detail += "; output is not a terminal now, so no colour";
  return {Level::Ok, "colour", detail, ""};
}

// Reports the checks in the order they are printed; a failed check does not stop the later ones.
Status runDoctor(const RootOptions &options, cmdline::CommandRun &run) {
  bool failed = false;
  const Report report = [&](const CheckResult &check) {
    // The palette styles nothing unless standard output is a terminal that may show colour.
    run.out << renderCheck(check, levelColour);
    run.out.flush(); // each line as soon as it is known: network checks take time
    failed = failed || check.level == Level::Fail;
  };
  report(configCheck());
  serverChecks(options, run.context, report);
  report(lessCheck());
  report(toolCheck("rclone", "data sync uses its built-in engine",
                   "install rclone for data sync's full rsync features"));
  report(colourCheck());
  // A cancelled run returns its own reason ahead of the exit status 1, because checks cut short by
  // the cancellation may have failed only for that reason.
  if (auto reason = run.context.error()) return fail(*reason);
  if (failed) return fail(exitError(1));
  return {};
}

} // namespace

std::unique_ptr<cmdline::Command> newDoctorCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "doctor";
  command->shortHelp = "Check the configuration, server, token, clock and tools";
  command->longHelp = kDoctorLong;
  command->validateArgs = cmdline::args::none();
  // The options are captured by reference and read when the command runs, so they see the parsed
  // flags and must outlive the command.
  command->run = [&options](cmdline::CommandRun &run) { return runDoctor(options, run); };
  return command;
}

} // namespace vantor::cli
