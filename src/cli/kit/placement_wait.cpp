/*
 * Waits until ordered placements have started and turns the outcome into records, a message or an
 * error. waitForPlacements keeps one Watched entry per name and lets pollUntil run lookOnce over
 * them under a context bounded by the time-out. waitState sorts each fetched record: a failed or
 * parked one ends the whole wait, a started one is not fetched again. waitAfterOrder puts this
 * behind the --wait flag and prints the closing lines.
 */
#include "cli/kit/placement_wait.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/poll_interval.h"
#include "cli/kit/poll_until.h"
#include "cli/kit/record_text.h"
#include "term/tty.h"
#include "term/width.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace vantor::cli {

namespace {

constexpr std::chrono::seconds kPlacementPollInterval{5};
// The carriage return goes to the first column and the escape sequence erases the whole line, so a
// shorter text leaves no rest of a longer one behind.
constexpr std::string_view kClearLine = "\r\x1b[2K";

// One placement being waited for.
struct Watched {
  std::string name;
  // Empty until the first successful fetch; endOf and the end of waitForPlacements dereference it
  // and rely on lookOnce having filled it.
  std::optional<apitypes::Placement> last; // as last seen
  // Once true, lookOnce skips the placement, so `last` stays the record that counted as started.
  bool started = false;

  std::string phase() const { return last ? phaseOf(*last) : "-"; }
};

// The line on standard error that shows how the wait goes, rewritten in place; shown only when
// standard error is the process's own and a terminal.
class ProgressLine {
public:
  // Comparing the addresses keeps escape sequences out of any other stream a caller passes, even
  // when the process has a terminal.
  explicit ProgressLine(std::ostream &err)
      : err_(err), shown_(&err == &std::cerr && term::isTerminal(STDERR_FILENO)) {}
  // A copy would erase the line a second time from its own destructor.
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;
  ~ProgressLine() { clear(); }

  void show(std::string_view text) {
    if (!shown_) return;
    const auto size = term::terminalSize(STDERR_FILENO);
    // One column stays free so that the text does not wrap, because kClearLine erases a single
    // row. 80 columns give a width of 79, which is also the fallback when the size is unknown.
    const int width = size && size->columns > 1 ? size->columns - 1 : 79;
    // The line quotes the server's phase and message.
    fmt::print(err_, "{}{}", kClearLine, term::truncate(text::terminalSafe(text), width, "…"));
    err_.flush();
    drawn_ = true;
  }
  void clear() {
    // Without a drawn text nothing is written, so the destructor stays silent where the line was
    // not shown.
    if (!drawn_) return;
    err_ << kClearLine;
    err_.flush();
    drawn_ = false;
  }

private:
  std::ostream &err_;
  bool shown_;
  bool drawn_ = false;
};

// The texts of the progress come from the server: their control characters become blanks, so
// that neither an escape sequence can reach the terminal nor a line break split the line that is
// rewritten in place.
std::string oneLine(std::string text) {
  // The cast matters where char is signed: the bytes of a UTF-8 character such as "·" would be
  // negative there and be blanked as if they were below 0x20.
  std::ranges::replace_if(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, ' ');
  return text;
}

// "chat Pending (22 %)": one placement among several, short enough to show them side by side.
std::string shortProgress(const apitypes::Placement &placement) {
  std::string text = placement.name + " " + phaseOf(placement);
  if (placement.status && placement.status->download)
    text += fmt::format(" ({} %)", placement.status->download->percent);
  return oneLine(std::move(text));
}

// One placement: its whole progress; several: "1/3 ready · a Pending (22 %) · b Pending".
std::string progressText(const std::vector<Watched> &watched,
                         std::chrono::system_clock::time_point now) {
  if (watched.size() == 1)
    return watched.front().last ? waitProgress(*watched.front().last, now) : std::string();
  std::vector<std::string> parts;
  std::size_t ready = 0;
  for (const Watched &w : watched) {
    if (w.started) {
      ++ready;
    } else if (w.last) {
      parts.push_back(shortProgress(*w.last));
    }
  }
  // The count goes in front only now, because it is known after the loop; started placements
  // appear in it alone and not by name.
  parts.insert(parts.begin(), fmt::format("{}/{} ready", ready, watched.size()));
  return text::join(parts, " · ");
}

// "placement "a" (last phase: Pending)" or "placements "a" (last phase: Pending), "b" (...)".
std::string stillStarting(const std::vector<Watched> &watched) {
  std::vector<std::string> parts;
  for (const Watched &w : watched) {
    if (!w.started)
      parts.push_back(fmt::format("{} (last phase: {})", text::quote(w.name), w.phase()));
  }
  // The number of placements still starting decides the wording, not the number watched: with
  // three watched and two started it says "placement".
  return (parts.size() == 1 ? "placement " : "placements ") + text::join(parts, ", ");
}

// Why a placement will not start: it failed, or it is suspended.
Error endOf(const Watched &w, WaitState state) {
  // Needs a fetched record: lookOnce calls this right after filling `last`.
  const apitypes::Placement &p = *w.last;
  const std::string message = p.status ? p.status->message : std::string();
  if (state == WaitState::Failed) {
    if (message.empty()) return Error(fmt::format("placement {} failed", text::quote(w.name)));
    return Error(fmt::format("placement {} failed: {}", text::quote(w.name), message));
  }
  // The name appears quoted in the sentence but bare in the command, which is meant to be typed.
  return Error(
      fmt::format("placement {} is suspended (phase: {}) - it does not start until it is resumed: "
                  "vantor placement resume {}",
                  text::quote(w.name), w.phase(), w.name));
}

// Looks at every placement still starting once; true when all have started.
Result<bool> lookOnce(const client::Client &client, const Context &ctx,
                      std::vector<Watched> &watched) {
  bool all = true;
  for (Watched &w : watched) {
    if (w.started) continue;
    // A failed request ends the look and, through pollUntil, the whole wait; it is not retried
    // here.
    VANTOR_TRY_ASSIGN(w.last, client.GetPlacement(ctx, w.name));
    const WaitState state = waitState(*w.last);
    // The first placement that will not start decides the result, so those after it are not looked
    // at in this round.
    if (state == WaitState::Failed || state == WaitState::Parked) return fail(endOf(w, state));
    w.started = state == WaitState::Started;
    all = all && w.started;
  }
  return all;
}

} // namespace

Duration placementPollInterval() {
  return pollInterval(kPlacementPollInterval);
}

void WaitFlags::addTo(cmdline::Command &command) {
  auto &flags = command.flags();
  flags.addBool(&wait, "wait", "", false,
                "after the order, wait until the placement is Ready or Live (exit 1 when it "
                "fails or --timeout passes; Ctrl-C stops waiting, the order stands)");
  flags.addDuration(&timeout, "timeout", "", kDefaultWaitTimeout,
                    "how long --wait waits, e.g. 30m");
}

Status WaitFlags::check(const cmdline::Command &command) const {
  // Asks whether the flag was given, not what it holds, because `timeout` starts at its default
  // and its value alone would not tell.
  if (!command.flagChanged("timeout")) return {};
  if (!wait) return fail("--timeout needs --wait (it bounds the wait for the placement to start)");
  if (timeout <= Duration::zero()) return fail("--timeout must be positive, e.g. 30m");
  return {};
}

WaitState waitState(const apitypes::Placement &placement) {
  const std::string phase = phaseOf(placement);
  // The phase is judged before desiredState: a placement that is still Live counts as started even
  // with desiredState Suspended, and a Failed one is reported as failed, not as suspended.
  if (phase == "Ready" || phase == "Live") return WaitState::Started;
  if (phase == "Failed") return WaitState::Failed;
  if (placement.desiredState == "Suspended") return WaitState::Parked;
  return WaitState::Waiting;
}

std::string waitProgress(const apitypes::Placement &placement,
                         std::chrono::system_clock::time_point now) {
  std::string text = placement.name + ": " + phaseOf(placement);
  if (placement.status) {
    if (!placement.status->message.empty()) text += " - " + placement.status->message;
    if (const std::string download = downloadLine(placement.status->download, now);
        !download.empty())
      text += " · " + download;
  }
  return oneLine(std::move(text));
}

Result<std::vector<apitypes::Placement>> waitForPlacements(const client::Client &client,
                                                           const Context &ctx,
                                                           const std::vector<std::string> &names,
                                                           Duration timeout, std::ostream &err,
                                                           Duration interval) {
  std::vector<Watched> watched;
  for (const std::string &name : names)
    watched.push_back(Watched{name, std::nullopt, false});
  // The deadline covers the requests as well as the pauses, since both use `bounded`. `ctx` stays
  // apart so that a cancelled wait can be told from a time-out below.
  const Context bounded =
      ctx.withTimeout(std::chrono::duration_cast<Context::Clock::duration>(timeout));
  Status waited;
  {
    ProgressLine line(err);
    waited = pollUntil(bounded, interval, [&]() -> Result<bool> {
      VANTOR_TRY_ASSIGN(const bool all, lookOnce(client, bounded, watched));
      if (!all) line.show(progressText(watched, std::chrono::system_clock::now()));
      return all;
    });
  } // the progress line is gone before anything else is said
  if (!waited) {
    // The caller's context is asked first: its end also ends `bounded`, so in the other order a
    // Ctrl-C would be reported as a time-out.
    if (ctx.done()) {
      return fail(Error::wrap(
          fmt::format("stopped waiting for {} - the order stands", stillStarting(watched)),
          waited.error()));
    }
    if (bounded.done()) {
      return failf("timed out after {} waiting for {}", formatDuration(timeout),
                   stillStarting(watched));
    }
    // What remains comes from lookOnce, such as a failed or suspended placement or a failed
    // request, and is passed on unchanged.
    return fail(waited.error());
  }
  std::vector<apitypes::Placement> last;
  // Success means that every entry has started, and lookOnce sets that only after filling `last`,
  // so the dereference holds.
  for (Watched &w : watched)
    last.push_back(std::move(*w.last));
  return last;
}

Status waitAfterOrder(const RootOptions &options, cmdline::CommandRun &run, const WaitFlags &flags,
                      const client::Client &client, const std::vector<std::string> &names) {
  if (!flags.wait || names.empty()) return {};
  VANTOR_TRY_ASSIGN(const std::vector<apitypes::Placement> started,
                    waitForPlacements(client, run.context, names, flags.timeout, run.err));
  // Extra lines would spoil the JSON or YAML document for a parser. The wait has taken place all
  // the same, and its errors were returned above.
  if (structuredOutput(options.output)) return {};
  std::string text;
  for (const apitypes::Placement &p : started)
    text += fmt::format("placement {} is ready (phase: {})\n", text::quote(p.name), phaseOf(p));
  return writeText(run.out, text);
}

} // namespace vantor::cli
