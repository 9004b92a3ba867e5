/*
 * Defines the log commands' flags and carries a log from the server to the terminal, a pager or a
 * plain stream. stream wraps streamOnce, which fills in the screen default, resolves the flags
 * into request options and a renderer, and then takes one of three ways out: reconnecting, paged
 * or direct. applyScreenDefault changes the flags, so it must run before resolve copies them.
 * Notices go to standard error, apart from the log itself.
 */
#include "cli/kit/log_flags.h"

#include "base/terminal_text.h"
#include "cli/kit/interrupt.h"
#include "cli/kit/log_reconnect.h"
#include "cli/kit/log_render.h"
#include "cli/kit/options.h"
#include "cli/kit/style.h"
#include "term/pager.h"
#include "term/tty.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace vantor::cli {

namespace {

constexpr const char *kTimeFormatHelp =
    "timestamp layout: iso (default), full, time, off (raw stream), or a reference time layout "
    "like 15:04:05.000 (reference: Mon Jan 2 15:04:05.000 MST 2006)";

// Standard output counts as a terminal only when the command writes to the process's own
// standard output and the terminal test holds.
bool stdoutTerminal(const cmdline::CommandRun &run) {
  // Comparing addresses matters because isTTY alone says nothing about `run.out`: a command
  // writing to another stream must not get pager or screen defaults.
  return &run.out == &std::cout && isTTY();
}

int terminalRows() {
  const auto size = term::terminalSize(STDOUT_FILENO);
  // An unknown size gives 0, which screenDefaultTail turns into its fixed 100 lines.
  return size ? size->rows : 0;
}

void printNotices(std::ostream &err, const client::LogStream &log, const LogFlags &flags) {
  // Both come from the server's reply headers.
  if (!log.source.empty()) fmt::print(err, "==> {}\n", text::terminalSafe(log.source));
  if (!log.window.empty()) fmt::print(err, "==> window: {}\n", text::terminalSafe(log.window));
  if (flags.screenDefault) {
    fmt::print(err,
               "==> last {} lines; --tail=-1 pages through the whole window, --since 1h narrows "
               "by time, -f follows\n",
               flags.tail);
  }
  err.flush();
}

// Renders into the pager, then waits for it; a rendering error wins over the pager's result.
Status renderThroughPager(const LogRenderer &renderer, const LogReader &log, term::Pager &pager) {
  const Status rendered =
      renderer.render([&pager](std::string_view bytes) { return pager.write(bytes); }, log);
  // Waits after a failed rendering too, so the pager has ended before the command returns.
  const Status waited = pager.wait();
  if (!rendered) return rendered;
  return waited;
}

} // namespace

std::int64_t screenDefaultTail(int rows) {
  if (rows <= 0) return 100;
  // 24 rows give 48 lines; 15 rows would give 30 and are raised to 40. The cast comes before the
  // multiplication, so the product is computed in 64 bits.
  return std::max<std::int64_t>(2 * static_cast<std::int64_t>(rows), 40);
}

void LogFlags::addTo(cmdline::Command &command) {
  // Each flag is bound to a field of this object, so the object must stay in place while the
  // command is parsed and run.
  auto &flags = command.flags();
  flags.addBool(&follow, "follow", "f", false, "follow the live log");
  flags.addInt64(&tail, "tail", "", 0,
                 "only the last N lines; -1 = the whole window (default at a terminal: two "
                 "screens)");
  flags.addString(&container, "container", "", "",
                  "container to read (default: whatever currently has output)");
  flags.addBool(&previous, "previous", "", false,
                "read the last terminated run (why the container died)");
  flags.addDuration(&since, "since", "", Duration::zero(),
                    "only the last duration of log, e.g. 15m or 2h");
  flags.addString(&sinceTime, "since-time", "", "", "only lines at or after this RFC3339 instant");
  flags.addInt64(&limitBytes, "limit-bytes", "", 0, "stop after N bytes");
  flags.addString(&timeFormat, "time-format", "", "", kTimeFormatHelp);
  flags.addString(&color, "color", "", "auto", "colorize: auto, always, never");
  flags.addString(&pager, "pager", "", "auto",
                  "page the output at a terminal: auto ($PAGER, else less), never");
  flags.addBool(&reconnect, "reconnect", "", false,
                "with -f: when the connection breaks, reopen the log where it stopped (no line "
                "twice or lost, \"==> reconnected\" on stderr); gives up after 5 failed "
                "reconnects in a row");
}

void LogFlags::applyScreenDefault(const cmdline::Command &command, bool terminal, int rows) {
  if (!terminal) return;
  for (const char *amount : {"tail", "since", "since-time", "limit-bytes"}) {
    // Asks whether the flag was given, not what it holds, so an explicit --tail=0 also turns the
    // default off. One such flag is enough to leave the amount to the user.
    if (command.flagChanged(amount)) return;
  }
  tail = screenDefaultTail(rows);
  screenDefault = true;
}

Result<LogFlags::Resolved> LogFlags::resolve() const {
  // Conflicting flags are refused here, before the log is opened.
  if (since > Duration::zero() && !sinceTime.empty()) {
    return fail("--since and --since-time are mutually exclusive");
  }
  if (reconnect && !follow) return fail("--reconnect needs --follow (-f)");
  if (reconnect && limitBytes > 0) {
    return fail("--reconnect and --limit-bytes cannot be combined (the byte limit holds for one "
                "reply)");
  }
  Resolved resolved;
  VANTOR_TRY_ASSIGN(resolved.timeLayout, resolveTimeFormat(timeFormat));
  VANTOR_TRY_ASSIGN(resolved.color, resolveColor(color));
  client::PodLogOptions &o = resolved.options;
  o.follow = follow;
  o.tail = std::max<std::int64_t>(tail, 0); // -1: the whole window
  o.container = container;
  o.previous = previous;
  o.since = since;
  o.limitBytes = limitBytes;
  // An empty layout means no timestamps are to be shown, so none are requested.
  o.timestamps = !resolved.timeLayout.empty();
  if (!sinceTime.empty()) {
    auto parsed = parseRFC3339(sinceTime);
    if (!parsed) {
      return fail(Error::wrap("--since-time must be RFC3339 (e.g. 2026-09-10T15:00:00Z): " +
                                  parsed.error().message(),
                              parsed.error()));
    }
    o.sinceTime = *parsed;
  }
  return resolved;
}

Status LogFlags::streamReconnecting(cmdline::CommandRun &run, const LogOpener &open,
                                    const Resolved &resolved, const LogRenderer &renderer) {
  const Context ctx = cmdContext(run);
  // The first open happens here, so its failure is returned directly and its headers are at hand
  // for the notices. It asks for timestamps through withTimestamps, while the reconnecting log
  // also gets the options as the user set them.
  VANTOR_TRY_ASSIGN(client::LogStream first,
                    open(ctx, ReconnectingLog::withTimestamps(resolved.options)));
  printNotices(run.err, first, *this);
  ReconnectingLog log(ctx, open, resolved.options, std::move(first), run.err);
  return renderer.render(run.out, [&log](char *buf, std::size_t n) { return log.read(buf, n); });
}

Status LogFlags::stream(cmdline::CommandRun &run, const LogOpener &open) {
  Status streamed = streamOnce(run, open);
  // A followed log runs until Ctrl-C: that is its end, not an error.
  return follow ? quietWhenCancelled(run.context, std::move(streamed)) : streamed;
}

Status LogFlags::streamOnce(cmdline::CommandRun &run, const LogOpener &open) {
  const bool terminal = stdoutTerminal(run);
  // Off a terminal the row count isn't looked up, and the default leaves the flags untouched.
  applyScreenDefault(run.command, terminal, terminal ? terminalRows() : 0);
  VANTOR_TRY_ASSIGN(const Resolved resolved, resolve());

  LogRenderer renderer(resolved.timeLayout, resolved.color);
  renderer.setTerminal(terminal);
  if (reconnect) return streamReconnecting(run, open, resolved, renderer);

  // Closed on every path when `log` goes out of scope.
  VANTOR_TRY_ASSIGN(client::LogStream log, open(cmdContext(run), resolved.options));
  printNotices(run.err, log, *this);
  const LogReader reader = [&log](char *buf, std::size_t n) { return log.read(buf, n); };

  // A followed log has no end to page to, and the screen default is already short. With --tail=-1
  // the default is off, so the pager runs and resolve sends a tail of 0 for the whole window.
  if (terminal && !follow && !screenDefault) {
    // Pushes out buffered text before the pager starts writing to the same descriptor.
    run.out.flush();
    VANTOR_TRY_ASSIGN(const std::unique_ptr<term::Pager> running,
                      term::startPager(pager, STDOUT_FILENO, STDERR_FILENO));
    // No pager is a normal result, not an error; the log is then printed directly below.
    if (running) return renderThroughPager(renderer, reader, *running);
  }
  return renderer.render(run.out, reader);
}

} // namespace vantor::cli
