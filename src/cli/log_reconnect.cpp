/*
 * Keeps a followed log readable across broken connections. read() pulls chunks from the stream,
 * takeLines() cuts them into lines and deliver() passes on those that LogResumePoint has not seen
 * before. When a read fails, reconnect() reopens the log from the last seen instant, and the
 * resume point then drops the repeated lines. This relies on timestamps in the server's lines, so
 * they are requested on each reopen and removed again if the caller did not ask for them.
 */
#include "cli/log_reconnect.h"

#include "cli/logrender.h"
#include "cli/poll_interval.h"
#include "client/client.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vantor::cli {

namespace {

// The first pause before a reconnect; it doubles with every failure in a row.
constexpr std::chrono::seconds kFirstReconnectPause{1};
constexpr std::size_t kReadChunk = 64 * 1024;

// A reopen the server answered with a refusal that holds (the pod is gone, the token no longer
// valid, ...): trying again cannot help.
bool refused(const Error &error) {
  const int status = client::statusCode(error);
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

} // namespace

bool LogResumePoint::take(std::string_view line) {
  const TimestampSplit split = splitTimestamp(line);
  if (!split.found) return true;
  if (catchingUp_) {
    if (last_ && split.instant < *last_) return false;
    // Several lines can share an instant, so they are told apart by count. After two lines at
    // instant 7, a reopened log that sends three at 7 has the first two dropped; the third ends
    // the catching up and raises the count to 3.
    if (last_ && split.instant == *last_ && toDrop_ > 0) {
      --toDrop_;
      return false;
    }
    catchingUp_ = false;
  }
  if (last_ && split.instant == *last_) {
    ++atLast_;
  } else {
    last_ = split.instant;
    atLast_ = 1;
  }
  return true;
}

// Arms the dropping for the next stream. `atLast_` itself stays, so a second break in the middle
// of catching up starts again with the full count.
void LogResumePoint::reopen() {
  catchingUp_ = last_.has_value();
  toDrop_ = atLast_;
}

std::optional<Timestamp> LogResumePoint::since() const {
  if (!last_) return std::nullopt;
  return Timestamp{*last_, 0};
}

ReconnectingLog::ReconnectingLog(Context ctx, LogOpener open, client::PodLogOptions asked,
                                 client::LogStream first, std::ostream &notices)
    : ctx_(std::move(ctx)), open_(std::move(open)), asked_(std::move(asked)),
      stream_(std::move(first)), notices_(notices) {}

client::PodLogOptions ReconnectingLog::withTimestamps(client::PodLogOptions asked) {
  asked.timestamps = true;
  return asked;
}

Result<std::size_t> ReconnectingLog::read(char *buf, std::size_t n) {
  std::array<char, kReadChunk> chunk{};
  // Loops because a chunk may yield nothing to hand out: it can hold just part of a line, or only
  // repeated ones.
  while (handedOut_ == ready_.size()) {
    ready_.clear();
    handedOut_ = 0;
    if (ended_) return 0;
    const Result<std::size_t> got = stream_.read(chunk.data(), chunk.size());
    if (got && *got > 0) {
      partial_.append(chunk.data(), *got);
      takeLines();
    } else if (got) {
      // The server ended the reply: the log is over, an unfinished last line included.
      if (!partial_.empty()) deliver(partial_);
      partial_.clear();
      ended_ = true;
    } else {
      // An ended context also makes the read fail, and then no reconnect is wanted.
      if (ctx_.done()) return fail(got.error());
      VANTOR_TRY(reconnect(got.error()));
    }
  }
  const std::size_t count = std::min(n, ready_.size() - handedOut_);
  std::memcpy(buf, ready_.data() + handedOut_, count);
  handedOut_ += count;
  return count;
}

void ReconnectingLog::takeLines() {
  std::size_t start = 0;
  for (std::size_t newline = partial_.find('\n'); newline != std::string::npos;
       newline = partial_.find('\n', start)) {
    deliver(std::string_view(partial_).substr(start, newline + 1 - start));
    start = newline + 1;
    failures_ = 0; // the log answers again
  }
  partial_.erase(0, start);
}

// The resume point must see the line before its timestamp is cut off.
void ReconnectingLog::deliver(std::string_view line) {
  if (!point_.take(line)) return;
  if (!asked_.timestamps) {
    if (const TimestampSplit split = splitTimestamp(line); split.found) line = split.rest;
  }
  ready_.append(line);
}

Status ReconnectingLog::reconnect(Error cause) {
  partial_.clear(); // a line cut off by the break comes again whole
  Error last = std::move(cause);
  for (;;) {
    if (failures_ >= kMaxFailedReconnects) {
      return fail(Error::wrap(fmt::format("the log broke and {} reconnects in a row failed: {}",
                                          kMaxFailedReconnects, last.message()),
                              last));
    }
    // The pause is 1, 2, then 4 times the base as `failures_` goes from 0 to 2; the limit above
    // also bounds the shift.
    const Duration pause = pollInterval(kFirstReconnectPause) * (1 << failures_);
    if (!ctx_.sleepFor(pause)) return fail(ctx_.error().value_or(Context::canceledError()));
    ++failures_; // until the reopened log delivers a line
    point_.reopen();
    client::PodLogOptions options = withTimestamps(asked_);
    // The resume instant replaces the age and tail limits asked for at first. If no line with a
    // timestamp came before the break, the original limits apply again.
    if (const std::optional<Timestamp> since = point_.since()) {
      options.sinceTime = since;
      options.since = Duration::zero();
      options.tail = 0;
    }
    Result<client::LogStream> opened = open_(ctx_, options);
    if (!opened) {
      if (ctx_.done() || refused(opened.error())) return fail(opened.error());
      last = opened.error();
      continue;
    }
    stream_ = std::move(*opened);
    fmt::print(notices_, "==> reconnected\n");
    notices_.flush();
    return {};
  }
}

} // namespace vantor::cli
