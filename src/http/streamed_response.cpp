/*
 * Turns the callback-driven transfer into blocking reads. Each read calls fill, which drives the
 * transfer until its buffer holds bytes, then copies some out and consumes them. Bytes already
 * buffered are delivered before a failure is reported, and a failure once stored is returned by
 * each later fill that finds the buffer empty.
 */
#include "http/streamed_response.h"

#include "http/transfer.h"

#include <algorithm>
#include <cstring>

namespace vantor::http {

// Status and headers are copied so they stay readable after close. They are read through the
// member `transfer_`, declared before them, because the parameter has been moved from.
StreamedResponse::StreamedResponse(Context ctx, std::unique_ptr<detail::Transfer> transfer)
    : ctx_(std::move(ctx)), transfer_(std::move(transfer)), status_(transfer_->status()),
      headers_(transfer_->headers()) {}

StreamedResponse::~StreamedResponse() = default;

Result<bool> StreamedResponse::fill(const Context &ctx) {
  if (!transfer_) return fail("http: read on closed response body");
  while (transfer_->buffered().empty()) {
    if (failure_) return fail(*failure_);
    if (transfer_->finished()) {
      if (transfer_->failure()) failure_ = transfer_->failure();
      if (failure_) return fail(*failure_);
      return false;
    }
    // A paused transfer delivers nothing, so it must be resumed before waiting for bytes.
    transfer_->resume();
    auto waited = transfer_->drive(ctx, [this] { return !transfer_->buffered().empty(); });
    if (!waited) failure_ = waited.error();
  }
  return true;
}

Result<std::size_t> StreamedResponse::read(char *buf, std::size_t n) {
  if (n == 0) return 0;
  VANTOR_TRY_ASSIGN(bool more, fill());
  if (!more) return 0;
  const std::string_view data = transfer_->buffered();
  const std::size_t count = std::min(n, data.size());
  std::memcpy(buf, data.data(), count);
  // Only after the copy: consume may clear the buffer that `data` points into.
  transfer_->consume(count);
  return count;
}

Result<std::string> StreamedResponse::readLine(std::size_t maxLength) {
  std::string line;
  while (line.size() < maxLength) {
    VANTOR_TRY_ASSIGN(bool more, fill());
    if (!more) break;
    const std::string_view data = transfer_->buffered();
    // The search stops at the room left. With `maxLength` 8, 5 bytes held and "abc\n" buffered,
    // `want` is 3: the piece ends at "abc" and the next call returns "\n".
    const std::size_t want = std::min(data.size(), maxLength - line.size());
    const std::size_t newline = data.substr(0, want).find('\n');
    const std::size_t count = newline == std::string_view::npos ? want : newline + 1;
    line.append(data.substr(0, count));
    transfer_->consume(count);
    if (newline != std::string_view::npos) break;
  }
  return line;
}

Result<std::string> StreamedResponse::readUpTo(std::size_t limit,
                                               std::optional<std::chrono::milliseconds> timeLimit) {
  const Context bounded = timeLimit ? ctx_.withTimeout(*timeLimit) : ctx_;
  std::string out;
  while (out.size() < limit) {
    const Result<bool> more = fill(bounded);
    // Only the time limit of this call yields a partial body; if the stream's own context ended as
    // well, the error is returned.
    if (!more && timeLimit && bounded.done() && !ctx_.done()) break; // what came in time
    if (!more) return fail(more.error());
    if (!*more) break;
    const std::string_view data = transfer_->buffered();
    const std::size_t count = std::min(data.size(), limit - out.size());
    out.append(data.substr(0, count));
    transfer_->consume(count);
  }
  return out;
}

void StreamedResponse::close() {
  transfer_.reset();
}

} // namespace vantor::http
