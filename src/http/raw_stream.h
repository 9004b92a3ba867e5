// A raw byte stream to an HTTP server: the connection (TCP, TLS when the URL says https, a
// CONNECT tunnel through the environment's proxy) is opened by libcurl and then handed over, so
// the caller speaks its own protocol over it (the WebSocket upgrade and its frames).
//
// One reader and any number of writers may use the stream at once: every libcurl call runs
// under one I/O lock, and waits for readiness happen outside it. `shutdown` from any thread
// wakes a blocked read or write at once.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vantor::http {

// What a read reports when the peer ended the stream in an orderly way; compare with
// errors::is.
const Error &endOfStreamError();
// What reads and writes report once the stream was shut down on this side.
const Error &closedStreamError();

class RawStream {
public:
  // Connects to the host of `url` (http or https) and returns once the connection (and TLS)
  // is established. Cancelling `ctx` ends the attempt. Errors read like the transport's:
  // `Get "<url>": <reason>`.
  static Result<std::unique_ptr<RawStream>> open(const Context &ctx, const std::string &url);

  ~RawStream();
  RawStream(const RawStream &) = delete;
  RawStream &operator=(const RawStream &) = delete;

  // Waits for at least one byte and copies up to `n` bytes into `buf`. Fails with
  // endOfStreamError at the end of the stream.
  Result<std::size_t> read(char *buf, std::size_t n);
  // Writes all of `data`, retrying partial sends.
  Status write(std::string_view data);

  // Ends both directions now; blocked and later reads and writes fail with
  // closedStreamError. Safe from any thread, any number of times.
  void shutdown();
  bool isShutDown() const { return shutDown_.load(); }

private:
  struct Handle;
  explicit RawStream(std::unique_ptr<Handle> handle, int fd);
  // Waits until the socket is ready for `events` or was shut down.
  void waitFor(short events) const;

  std::unique_ptr<Handle> handle_;
  int fd_;
  std::mutex io_; // serialises every libcurl call on the handle
  std::atomic<bool> shutDown_{false};
};

} // namespace vantor::http
