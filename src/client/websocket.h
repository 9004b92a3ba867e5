// The program's own WebSocket client (RFC 6455, client side): the opening handshake over the
// same transport as the REST calls, masked frames with 7-, 16- and 64-bit lengths, reassembly
// of fragmented messages, automatic pongs, and the close handshake with a bounded wait. No
// subprotocols, no extensions, no outgoing fragmentation.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "http/headers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::http {
class RawStream;
}

namespace vantor::client {

// Message types: the opcode of a message's first frame.
enum WsOpcode : int {
  kWsContinuation = 0,
  kWsText = 1,
  kWsBinary = 2,
  kWsClose = 8,
  kWsPing = 9,
  kWsPong = 10,
};

// The payload of the error a read returns when the peer closed the connection; the error's
// message is "websocket closed: <code> <reason>".
struct WsCloseError {
  int code = 0;
  std::string reason;
};
Error wsCloseError(int code, std::string reason);

struct WsMessage {
  int type = kWsBinary;
  std::string payload;
};

// The reply to the upgrade request. For a refused upgrade `body` holds the start of the reply
// body (at most 64 KiB).
struct WsResponse {
  int status = 0;
  http::Headers headers;
  std::string body;
};

// Largest accepted message, summed over its fragments.
inline constexpr std::int64_t kWsReadLimit = 4 * 1024 * 1024;

class WsConn : public std::enable_shared_from_this<WsConn> {
public:
  // Takes over an upgraded stream; `buffered` holds bytes that already arrived after the
  // handshake.
  WsConn(std::unique_ptr<http::RawStream> stream, std::string buffered);
  ~WsConn();
  WsConn(const WsConn &) = delete;
  WsConn &operator=(const WsConn &) = delete;

  // The next complete data message. Pings are answered, pongs skipped; a close frame is
  // answered with closeWith(1000) and reported as a WsCloseError. One reader at a time.
  Result<WsMessage> Read(const Context &ctx);
  // One unfragmented message. Any number of writers may call it at once.
  Status Write(const Context &ctx, int type, std::string_view payload);
  Status Ping(const Context &ctx);
  // One complete, masked frame written with a single write.
  Status writeFrame(int opcode, std::string_view payload);

  // Sends a close frame with `code` (waiting at most 2 seconds for the send) and closes the
  // connection. Only the first call does anything.
  Status closeWith(int code);
  Status Close() { return closeWith(1000); }

  // Closes the connection when `ctx` is cancelled or its deadline passes, until the returned
  // stop function is called (or the returned guard is destroyed).
  class Watch;
  Watch watch(const Context &ctx);

  // For tests: a different limit than 4 MiB.
  void setReadLimit(std::int64_t limit) { readLimit_ = limit; }

private:
  // Fills `dst` completely; `atFrameStart` turns an immediate end of stream into the
  // end-of-stream error rather than an unexpected one.
  Status readFull(char *dst, std::size_t n, bool atFrameStart = false);

  std::unique_ptr<http::RawStream> stream_;
  std::vector<char> buf_; // read buffer
  std::size_t bufStart_ = 0;
  std::size_t bufEnd_ = 0;
  std::mutex wmu_; // held for the whole of one frame write
  std::int64_t readLimit_ = kWsReadLimit;
  std::atomic<bool> closeOnce_{false};
};

class WsConn::Watch {
public:
  Watch() = default;
  Watch(const Context &ctx, http::RawStream *stream);
  ~Watch();
  Watch(Watch &&) = delete;
  Watch &operator=(Watch &&) = delete;
  // Ends the watch; the connection stays as it is.
  void stop();

private:
  struct State;
  std::shared_ptr<State> state_;
};

// The upgrade over a new connection to `url` (ws, wss, http or https) with `headers` added.
// Connecting and the handshake together have the client's response time limit
// (client/time_limit.h). On success `conn` and `response` are set. On failure `error` is set, and
// `response` too when a reply came back.
struct WsDialOutcome {
  std::shared_ptr<WsConn> conn;
  std::optional<WsResponse> response;
  std::optional<Error> error;
};
WsDialOutcome wsDial(const Context &ctx, std::string url, const http::Headers &headers);

// The Sec-WebSocket-Accept value for `key`: base64 of SHA-1 over key and the protocol GUID.
std::string wsAcceptFor(std::string_view key);

} // namespace vantor::client
