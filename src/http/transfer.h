// One HTTP transfer driven through its own (borrowed) multi handle: waits happen in
// curl_multi_poll, which a cancellation from another thread interrupts with curl_multi_wakeup.
// Internal to the transport.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "http/curl_api.h"
#include "http/headers.h"
#include "http/transport.h"

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::http::detail {

class CurlSession;

class Transfer {
public:
  enum class BodyMode {
    Collect, // keep the body up to the request's limit
    Stream,  // hold a bounded amount of unread body; pause the transfer while it is full
  };

  // Prepares the transfer; fails when the request cannot be sent as given.
  static Result<std::unique_ptr<Transfer>> start(const Request &request, BodyMode mode);
  ~Transfer();
  Transfer(const Transfer &) = delete;
  Transfer &operator=(const Transfer &) = delete;

  // Runs the transfer until `ready()` holds or the transfer ends. Fails only when the context
  // ends first; the transfer's own outcome is `failure()`.
  Status drive(const Context &ctx, const std::function<bool()> &ready);

  bool finished() const { return finished_; }
  // The transport error the transfer ended with, if any.
  const std::optional<Error> &failure() const { return failure_; }

  // True once the status and fields of the final response (not a redirect, not 1xx) are in.
  bool headersComplete() const { return headersComplete_; }
  int status() const { return status_; }
  const Headers &headers() const { return headers_; }

  // Body bytes received and not yet consumed.
  std::string_view buffered() const;
  void consume(std::size_t n);
  std::string takeBody();
  // The collected body reached the request's limit with more to come, and was cut there.
  bool cut() const { return truncated_; }
  // Lets a paused stream receive again once its buffer has room.
  void resume();

  // The TLS connection of a finished transfer whose request asked for it; nothing over plain
  // http.
  std::optional<TlsDetails> tlsDetails() const;

  // `<Method> "<url>": <detail>`.
  Error transportError(std::string_view detail) const;

private:
  Transfer(CurlSession &session, const Request &request, BodyMode mode);
  Status configure(const Request &request);
  Status setHeaders(const Request &request);
  void collectCompletion();

  static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *self);
  static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *self);
  static int onDebug(CURL *handle, curl_infotype type, char *data, std::size_t size, void *self);
  void headerLine(std::string_view line);
  std::size_t bodyChunk(std::string_view chunk);

  CurlSession &session_;
  const CurlApi &curl_;
  std::string method_;
  std::string url_;
  std::optional<std::string> requestBody_;
  BodyMode mode_;
  std::size_t bodyLimit_;

  CURL *easy_ = nullptr;
  CURLM *multi_ = nullptr;
  curl_slist *headerList_ = nullptr;
  std::array<char, CURL_ERROR_SIZE> errorText_{};

  int status_ = 0;
  Headers headers_;
  bool headersComplete_ = false;
  std::string body_;
  std::size_t bodyStart_ = 0; // consumed prefix of body_
  bool truncated_ = false;
  bool paused_ = false;
  bool finished_ = false;
  std::optional<Error> failure_;
  bool describeTls_ = false;
  std::string tlsProtocol_;
};

} // namespace vantor::http::detail
