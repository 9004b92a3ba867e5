// The flag set and the streaming routine shared by the log commands (pod logs, placement logs,
// train logs): how much log to ask for, the notices about the stream on standard error, and
// the rendered lines on standard output or through a pager.
#pragma once

#include "base/duration.h"
#include "base/error.h"
#include "cli/kit/log_reconnect.h"
#include "client/log_stream.h"
#include "cmdline/command.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vantor::cli {

class LogRenderer;

// The lines asked for at a terminal when no amount was given: two screens, at least 40, or
// 100 when the height is unknown (rows 0).
std::int64_t screenDefaultTail(int rows);

struct LogFlags {
  bool follow = false;
  std::int64_t tail = 0; // may be replaced by the screen default
  std::string container;
  bool previous = false;
  Duration since{};
  std::string sinceTime; // parsed only when the stream is opened
  std::int64_t limitBytes = 0;
  std::string timeFormat;
  std::string color = "auto";
  std::string pager = "auto";
  bool reconnect = false;
  bool screenDefault = false; // the screen default chose the tail

  // Registers --follow/-f, --tail, --container, --previous, --since, --since-time,
  // --limit-bytes, --time-format, --color, --pager and --reconnect on `command`, bound to this
  // record.
  void addTo(cmdline::Command &command);

  // What the flags resolve to before any request: the options to open the log with, the
  // time layout and the colour switch.
  struct Resolved {
    client::PodLogOptions options;
    std::string timeLayout;
    bool color = false;
  };
  Result<Resolved> resolve() const;

  // Sets the screen default at a terminal of `rows` rows (0: unknown) when none of --tail,
  // --since, --since-time and --limit-bytes was given.
  void applyScreenDefault(const cmdline::Command &command, bool terminal, int rows);

  // Opens the log with `open` and renders it to the command's output, through a pager at a
  // terminal unless following or showing the screen default. With --reconnect a followed log
  // that breaks is opened again where it stopped (log_reconnect.h). A followed log that Ctrl-C
  // ends ends successfully.
  Status stream(cmdline::CommandRun &run, const LogOpener &open);

private:
  Status streamOnce(cmdline::CommandRun &run, const LogOpener &open);
  Status streamReconnecting(cmdline::CommandRun &run, const LogOpener &open,
                            const Resolved &resolved, const LogRenderer &renderer);
};

} // namespace vantor::cli
