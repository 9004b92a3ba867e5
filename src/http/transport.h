// The HTTP transport over libcurl: one exchange with a time limit and a body cap, or a streamed
// reply read piece by piece. Both end promptly when the caller's context is cancelled or its
// deadline passes. Redirects are followed, connections are reused within the process and
// proxies come from the environment (http_proxy, HTTPS_PROXY, NO_PROXY).
//
// Failures read like `Get "http://127.0.0.1:1/v1/version": <what went wrong>`: the method, the
// quoted URL (password hidden) and the transport's text; a cancelled call wraps
// Context::canceledError(), one past its deadline Context::deadlineExceededError().
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "http/headers.h"
#include "http/tls_details.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vantor::http {

class StreamedResponse;

// How long connecting may take (TCP, proxy tunnel, TLS), for every exchange, stream and raw
// stream.
inline constexpr std::chrono::milliseconds kConnectTimeLimit{30'000};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  // Bounds the whole exchange (connect, send, wait, read); none leaves only the context.
  std::optional<std::chrono::milliseconds> timeLimit;
  // Bounds connecting and the wait until the reply's header block is complete, in total
  // however slowly its fields come; the body is not bounded by it (a followed log may stay
  // open for hours). For openStream.
  std::optional<std::chrono::milliseconds> headerTimeLimit;
  // `exchange` keeps at most this many body bytes; a longer body is cut there and marked
  // `Response::cut` (not an error: the caller decides whether the start is enough).
  std::size_t bodyLimit = std::numeric_limits<std::size_t>::max();
  // Speaks https only, redirects included (a plain http URL fails without a connection).
  bool httpsOnly = false;
  // Fills Response::tls when the exchange went over TLS on a new connection.
  bool describeTls = false;
};

struct Response {
  int status = 0;
  // The fields of the last response (after redirects).
  Headers headers;
  std::string body;
  // The body went on past `Request::bodyLimit` and was cut there.
  bool cut = false;
  // The TLS connection, when the request asked for it.
  std::optional<TlsDetails> tls;
};

// Loads the HTTP library if it is not loaded yet; its error says why it cannot be.
Status loadTransport();

// Sends `request` and reads the whole reply (up to `request.bodyLimit`).
Result<Response> exchange(const Context &ctx, const Request &request);

// Sends `request` and returns once the reply's status and header fields have arrived; the
// body is read from the returned stream. `request.bodyLimit` does not apply. Past
// `request.headerTimeLimit` it fails with `<Method> "<url>": no response headers within 30s`.
Result<std::unique_ptr<StreamedResponse>> openStream(const Context &ctx, const Request &request);

} // namespace vantor::http
