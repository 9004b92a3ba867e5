#include "cli/kit/log_reconnect.h"

#include "cli/kit/log_render.h"
#include "cli/kit/poll_interval.h"
#include "client/client.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantor::cli {

namespace {

// The first pause before a reconnect; it doubles with every failure in a row.
constexpr std::chrono::seconds kFirstReconnectPause{1};

// A reopen the server answered with a refusal that holds (the pod is gone, the token no longer
// valid, ...): trying again cannot help.
bool refused(const Error &error) {
  const int status = client::statusCode(error);
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

} // namespace

LogResumePoint::Verdict LogResumePoint::judge(std::string_view line) {
  const TimestampSplit split = splitTimestamp(line);
  if (!split.found) return Verdict::New;
  if (catchingUp_) {
    if (last_ && split.instant < *last_) return Verdict::Delivered;
    if (last_ && split.instant == *last_ && toDrop_ > 0) {
      --toDrop_;
      return toDrop_ == 0 ? Verdict::NewestDelivered : Verdict::Delivered;
    }
    catchingUp_ = false;
  }
  if (last_ && split.instant == *last_) {
    ++atLast_;
  } else {
    last_ = split.instant;
    atLast_ = 1;
  }
  return Verdict::New;
}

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
  while (handedOut_ == ready_.size()) {
    ready_.clear();
    handedOut_ = 0;
    if (ended_) return 0;
    const std::span<char> room = lines_.space();
    const Result<std::size_t> got = stream_.read(room.data(), room.size());
    if (got && *got > 0) {
      lines_.commit(*got);
      takePieces(false);
    } else if (got) {
      // The server ended the reply: the log is over, an unfinished last line included.
      takePieces(true);
      ended_ = true;
    } else {
      if (ctx_.done()) return fail(got.error());
      VANTOR_TRY(reconnect(got.error()));
    }
  }
  const std::size_t count = std::min(n, ready_.size() - handedOut_);
  std::memcpy(buf, ready_.data() + handedOut_, count);
  handedOut_ += count;
  return count;
}

void ReconnectingLog::takePieces(bool atEnd) {
  while (const std::optional<LogPiece> piece = lines_.next(atEnd)) {
    deliver(*piece);
    failures_ = 0; // the log answers again
  }
}

void ReconnectingLog::deliver(const LogPiece &piece) {
  if (!piece.continued) {
    const LogResumePoint::Verdict verdict = point_.judge(piece.text);
    dropping_ = verdict != LogResumePoint::Verdict::New;
    skip_ = 0;
    if (verdict == LogResumePoint::Verdict::NewestDelivered && cutLine_ > 0) {
      // The line the break cut comes again: only what was not delivered of it is new.
      dropping_ = false;
      skip_ = cutLine_;
      cutLine_ = 0;
    } else if (verdict == LogResumePoint::Verdict::New && cutLine_ > 0) {
      ready_ += '\n'; // the cut line did not come again: it ends where it was cut
      cutLine_ = 0;
    }
  }
  if (dropping_) return;
  std::string_view text = piece.text;
  const std::size_t skipped = std::min(skip_, text.size());
  text.remove_prefix(skipped);
  skip_ -= skipped;
  deliverNew(text, piece.continued || skipped > 0);
  if (piece.endsLine() && skip_ > 0) {
    skip_ = 0; // the line came again shorter than what was delivered: end it there
    ready_ += '\n';
  }
  openLine_ = piece.endsLine() ? 0 : openLine_ + piece.text.size();
}

void ReconnectingLog::deliverNew(std::string_view text, bool continued) {
  if (!continued && !asked_.timestamps) {
    if (const TimestampSplit split = splitTimestamp(text); split.found) text = split.rest;
  }
  ready_.append(text);
}

Status ReconnectingLog::reconnect(Error cause) {
  // A line cut off by the break comes again whole; of one that was partly delivered only the
  // rest will be new.
  lines_.restart();
  if (openLine_ > 0 && !dropping_) cutLine_ = openLine_ + skip_;
  openLine_ = 0;
  skip_ = 0;
  dropping_ = false;
  Error last = std::move(cause);
  for (;;) {
    if (failures_ >= kMaxFailedReconnects) {
      return fail(Error::wrap(fmt::format("the log broke and {} reconnects in a row failed: {}",
                                          kMaxFailedReconnects, last.message()),
                              last));
    }
    const Duration pause = pollInterval(kFirstReconnectPause) * (1 << failures_);
    if (!ctx_.sleepFor(pause)) return fail(ctx_.error().value_or(Context::canceledError()));
    ++failures_; // until the reopened log delivers a line
    point_.reopen();
    client::PodLogOptions options = withTimestamps(asked_);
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
