// A reply whose body is pulled piece by piece (a followed log stream may stay open for hours).
// Memory stays constant: the transfer pauses while unread data is waiting.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "http/headers.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vantor::http {

namespace detail {
class Transfer;
}

class StreamedResponse {
public:
  // Made by openStream.
  StreamedResponse(Context ctx, std::unique_ptr<detail::Transfer> transfer);
  ~StreamedResponse();
  StreamedResponse(const StreamedResponse &) = delete;
  StreamedResponse &operator=(const StreamedResponse &) = delete;

  int status() const { return status_; }
  const Headers &headers() const { return headers_; }

  // Copies up to `n` body bytes into `buf`, waiting for at least one; 0 means the body ended.
  // Cancelling the stream's context (from any thread) ends a waiting read at once.
  Result<std::size_t> read(char *buf, std::size_t n);
  // The next line including its "\n" (the last line of a body may lack it); a line longer
  // than `maxLength` comes in pieces. Empty once the body ended.
  Result<std::string> readLine(std::size_t maxLength = 1 << 20);
  // The rest of the body, at most `limit` bytes; with `timeLimit`, what came within it (an
  // error reply's body must not hold the caller for ever).
  Result<std::string> readUpTo(std::size_t limit,
                               std::optional<std::chrono::milliseconds> timeLimit = {});

  // Ends the transfer (a followed stream is closed); later reads fail. Runs on destruction.
  void close();

private:
  // Waits until body bytes are buffered, at most until `ctx` ends; false at the end of the
  // body.
  Result<bool> fill(const Context &ctx);
  Result<bool> fill() { return fill(ctx_); }

  Context ctx_;
  std::unique_ptr<detail::Transfer> transfer_;
  int status_ = 0;
  Headers headers_;
  std::optional<Error> failure_;
};

} // namespace vantor::http
