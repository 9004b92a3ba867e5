// A followed log that is opened again where it broke (--reconnect of the log commands).
//
// The rule that keeps every line exactly once: the log is read with the server's timestamps
// (lines of one container come in time order), and the reopened log is asked for from the last
// instant delivered, that instant included. Of the lines it sends, those before that instant and
// as many at that instant as were already delivered are dropped; the first line after them is
// new. Lines that share one timestamp are so neither repeated (sinceTime includes the instant)
// nor lost (the instant is not skipped), whatever resolution the server filters sinceTime with.
// A line cut off by the break is dropped and comes again whole. A line longer than the line
// bound is delivered in pieces; when the break falls inside such a line after some of its
// pieces were delivered, the reopened log's copy of it continues after the bytes already
// delivered.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "base/timefmt.h"
#include "cli/kit/log_lines.h"
#include "client/log_stream.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// Opens the command's log with the options the flags give.
using LogOpener =
    std::function<Result<client::LogStream>(const Context &, const client::PodLogOptions &)>;

// Where a followed log stands: the last instant delivered and how many lines carried it.
class LogResumePoint {
public:
  enum class Verdict {
    New,             // not delivered yet: take it
    Delivered,       // delivered before the last reopen: drop it
    NewestDelivered, // the last line delivered before the last reopen: drop it
  };
  // Judges a line (or the first piece of one) as the server sent it, timestamp first, and
  // counts it when it is new. A line without a timestamp is always new.
  Verdict judge(std::string_view line);
  // True when the line is new (and now counted as delivered).
  bool take(std::string_view line) { return judge(line) == Verdict::New; }
  // The log is being opened again: lines already delivered are dropped from now on.
  void reopen();
  // Where the reopened log starts: the last instant delivered; none before any stamped line.
  std::optional<Timestamp> since() const;

private:
  std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> last_;
  std::size_t atLast_ = 0; // lines delivered that carry `last_`
  bool catchingUp_ = false;
  std::size_t toDrop_ = 0; // lines at `last_` still to drop while catching up
};

// How many reconnects in a row may fail before the log gives up.
inline constexpr int kMaxFailedReconnects = 5;

// The bytes of a followed log, opened again with `open` whenever it breaks (a read error,
// not a clean end of the reply), with "==> reconnected" on `notices`. Lines come out as the
// server sends them with `asked` (timestamps stripped when `asked` has none). A reconnect fails
// when the log cannot be opened or breaks again before a whole line; after
// kMaxFailedReconnects failures in a row the read fails with the last error. A refusal that
// holds (an HTTP 4xx answer other than 408 and 429) ends the read at once with that answer.
// The pause before a reconnect is 1s and doubles with every failure in a row. Cancelling `ctx`
// ends the read with its error.
class ReconnectingLog {
public:
  // `first` was opened with withTimestamps(asked).
  ReconnectingLog(Context ctx, LogOpener open, client::PodLogOptions asked, client::LogStream first,
                  std::ostream &notices);

  // The options the log is opened with: `asked` with timestamps.
  static client::PodLogOptions withTimestamps(client::PodLogOptions asked);

  // Up to `n` bytes of whole lines; 0 at the clean end of the log.
  Result<std::size_t> read(char *buf, std::size_t n);

private:
  void takePieces(bool atEnd);
  void deliver(const LogPiece &piece);
  void deliverNew(std::string_view text, bool continued);
  Status reconnect(Error cause);

  Context ctx_;
  LogOpener open_;
  client::PodLogOptions asked_;
  client::LogStream stream_;
  std::ostream &notices_;
  LogResumePoint point_;
  LogLineCutter lines_;
  // How the pieces of the current line are handled: dropped (delivered before), or, for the
  // line a break cut, the first `skip_` bytes dropped and the rest delivered.
  bool dropping_ = false;
  std::size_t skip_ = 0;
  std::size_t openLine_ = 0; // bytes delivered of a line whose end has not come yet
  std::size_t cutLine_ = 0;  // after a break: bytes delivered of the line the break cut
  std::string ready_;        // lines to hand out
  std::size_t handedOut_ = 0;
  int failures_ = 0; // reconnects in a row that have not yet delivered a line
  bool ended_ = false;
};

} // namespace vantor::cli
