#include "client/client.h"

#include "apitypes/json_codec.h"
#include "apitypes/json_document.h"
#include "base/duration.h"
#include "base/error_text.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "client/error_reply.h"
#include "client/foreign_reply.h"
#include "client/time_limit.h"
#include "client/url_encoding.h"
#include "client/websocket.h"
#include "http/streamed_response.h"
#include "http/transport.h"
#include "http/url.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace vantor::client {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr std::size_t kReplyBodyLimit = 4 << 20;       // 4 MiB
constexpr std::size_t kStreamErrorBodyLimit = 1 << 20; // 1 MiB

} // namespace

struct Client::Private {
  std::string base; // the server URL without its trailing slash
  std::string token;
  // No option sets it, so requests carry the transport's default (no User-Agent at all).
  std::string userAgent;
  Options options;
};

Client::Client(std::shared_ptr<const Private> p) : p_(std::move(p)) {}

Option WithRetries(int n) {
  return [n](Options &o) {
    if (n > 0) o.retries = n;
  };
}

Option WithDebugLog(std::ostream &w) {
  return [&w](Options &o) { o.debug = &w; };
}

Option WithAutoIdempotency() {
  return [](Options &o) { o.autoIdempotency = true; };
}

Option OnServerVersion(VersionCallback callback) {
  return [callback = std::move(callback)](Options &o) { o.onVersion = callback; };
}

Result<ClientPtr> New(std::string_view server, std::string token,
                      const std::vector<Option> &options) {
  if (server.empty()) return fail("no server configured - run 'vantor login' or pass --server");
  std::string_view base = server;
  if (text::hasSuffix(base, "/")) base.remove_suffix(1);
  // A missing HTTP library is reported as such, not as a bad URL.
  VANTOR_TRY(http::loadTransport());
  if (!http::parseUrl(base))
    return failf("invalid server URL {}", text::quote(http::redactUrl(server)));
  auto p = std::make_shared<Client::Private>();
  p->base = std::string(base);
  p->token = std::move(token);
  for (const Option &apply : options) {
    if (apply) apply(p->options);
  }
  return std::make_shared<const Client>(std::move(p));
}

std::string Client::Server() const {
  return p_->base;
}

ClientPtr Client::OnServerVersion(VersionCallback callback) const {
  auto copy = std::make_shared<Private>(*p_);
  copy->options.onVersion = std::move(callback);
  return std::make_shared<const Client>(std::move(copy));
}

namespace {

// The outcome of one exchange inside the retry loop.
struct Attempt {
  Status status;
  bool retryable = false;
};

http::Request newRequest(const Client::Private &p, std::string_view method, std::string_view path) {
  http::Request request;
  request.method = std::string(method);
  request.url = p.base + std::string(path);
  if (!p.token.empty()) request.headers.set("Authorization", "Bearer " + p.token);
  if (!p.userAgent.empty()) request.headers.set("User-Agent", p.userAgent);
  return request;
}

// Debug lines name the call, never its headers or body (they carry tokens and secrets); the
// token is masked in what they echo of the reply (its request ID).
void writeDebugLine(const Client::Private &p, const std::string &line) {
  if (p.options.debug == nullptr) return;
  const std::string_view secrets[] = {p.token};
  const std::string shown = errtext::maskSecrets(line, secrets);
  // One lock for every client: they may share the writer.
  static std::mutex lock;
  std::lock_guard guard(lock);
  *p.options.debug << text::terminalSafe(shown) << '\n' << std::flush;
}

void noteVersion(const Client::Private &p, const http::Headers &headers) {
  if (!p.options.onVersion) return;
  const std::string version = headers.get("X-Vantor-Version");
  if (!version.empty()) p.options.onVersion(version);
}

Duration roundToMillisecond(Duration d) {
  using std::chrono::milliseconds;
  const auto half = std::chrono::duration_cast<Duration>(milliseconds(1)) / 2;
  const auto ms =
      std::chrono::duration_cast<milliseconds>(d < Duration::zero() ? d - half : d + half);
  return std::chrono::duration_cast<Duration>(ms);
}

Error replyTooLarge(std::string_view method, std::string_view url) {
  return Error(fmt::format("reply of {} {} exceeds the {} MiB limit", method,
                           text::quote(http::redactUrl(url)), kReplyBodyLimit >> 20));
}

Status decodeReply(std::string_view body, Json &target) {
  auto parsed = apitypes::parseJson(body);
  if (!parsed) return fail(foreignReplyError(parsed.error()));
  target = std::move(*parsed);
  return {};
}

Attempt attemptOnce(const Client::Private &p, const Context &ctx, std::string_view method,
                    std::string_view path, const std::optional<std::string> &body,
                    const std::string &key, std::string *replyText) {
  http::Request request = newRequest(p, method, path);
  if (body) {
    request.headers.set("Content-Type", "application/json");
    request.body = *body;
  }
  if (!key.empty()) request.headers.set("Idempotency-Key", key);
  request.timeLimit = responseTimeLimit();
  request.bodyLimit = kReplyBodyLimit;

  const auto start = std::chrono::steady_clock::now();
  auto reply = http::exchange(ctx, request);
  if (!reply) {
    writeDebugLine(p, fmt::format("{} {} -> {}", method, path, reply.error()));
    return {fail(reply.error()), !ctx.done()};
  }
  const Duration elapsed = roundToMillisecond(std::chrono::steady_clock::now() - start);
  writeDebugLine(p, fmt::format("{} {} -> {} ({}, request {})", method, path, reply->status,
                                formatDuration(elapsed), reply->headers.get("X-Request-Id")));
  noteVersion(p, reply->headers);

  if (reply->status < 400) {
    // A cut reply would only fail later as broken JSON; say what happened instead.
    if (reply->cut) return {fail(replyTooLarge(method, request.url)), false};
    if (replyText != nullptr) *replyText = std::move(reply->body);
    return {};
  }
  const bool retryable = reply->status == 502 || reply->status == 503 || reply->status == 504;
  return {fail(errorFromResponse(reply->status, reply->headers, reply->body, p.token)), retryable};
}

} // namespace

Status Client::doRequest(const Context &ctx, std::string_view method, std::string_view path,
                         const Json *body, Json *target) const {
  std::string text;
  VANTOR_TRY(doRequestText(ctx, method, path, body, target != nullptr ? &text : nullptr));
  // A reply that does not decode will not decode on a second try either.
  if (target != nullptr && !text.empty()) return decodeReply(text, *target);
  return {};
}

Status Client::doRequestText(const Context &ctx, std::string_view method, std::string_view path,
                             const Json *body, std::string *replyText) const {
  std::optional<std::string> payload;
  // Invalid UTF-8 in a text becomes U+FFFD rather than failing the call.
  if (body != nullptr) payload = body->dump(-1, ' ', false, Json::error_handler_t::replace);

  const bool create = method == "POST" && isCreatePath(path);
  std::string key;
  if (create) {
    key = idempotencyKeyFrom(ctx);
    if (key.empty() && p_->options.autoIdempotency) {
      VANTOR_TRY_ASSIGN(key, newIdempotencyKey());
    }
  }
  // Reads and keyed creates are safe to repeat; anything else is sent once.
  const bool repeatable = method == "GET" || (create && !key.empty());
  const int attempts = repeatable ? p_->options.retries + 1 : 1;

  Status last;
  for (int i = 0; i < attempts; ++i) {
    // A context that ends during the wait leaves the previous attempt's error standing.
    if (i > 0 && !ctx.sleepFor(retryDelay(i))) break;
    Attempt attempt = attemptOnce(*p_, ctx, method, path, payload, key, replyText);
    last = std::move(attempt.status);
    if (last || !attempt.retryable) break;
  }
  return last;
}

Result<VersionInfo> Client::Version(const Context &ctx) const {
  Json reply;
  VANTOR_TRY(doRequest(ctx, "GET", "/v1/version", nullptr, &reply));
  VersionInfo info;
  VANTOR_TRY(apitypes::fromJson(reply, info));
  return info;
}

Result<std::unique_ptr<http::StreamedResponse>> Client::streamGet(const Context &ctx,
                                                                  std::string_view path) const {
  // Bounded until the headers are in; then no time limit: a followed stream may stay open for
  // hours and only the context ends it.
  http::Request request = newRequest(*p_, "GET", path);
  request.headerTimeLimit = responseTimeLimit();
  VANTOR_TRY_ASSIGN(auto stream, http::openStream(ctx, request));
  noteVersion(*p_, stream->headers());
  if (stream->status() < 400) return stream;
  // A body that cannot be read in full still tells what it can.
  const std::string body =
      stream->readUpTo(kStreamErrorBodyLimit, responseTimeLimit()).value_or(std::string());
  stream->close();
  return fail(errorFromResponse(stream->status(), stream->headers(), body, p_->token));
}

std::string Client::wsURL(std::string_view path, const QueryValues &query) const {
  std::string url = p_->base;
  if (text::hasPrefix(url, "https://")) {
    url.replace(0, 5, "wss");
  } else if (text::hasPrefix(url, "http://")) {
    url.replace(0, 4, "ws");
  }
  url += path;
  if (const std::string encoded = encodeQuery(query); !encoded.empty()) url += "?" + encoded;
  return url;
}

Result<std::shared_ptr<WsConn>> Client::dialSession(const Context &ctx, std::string_view path,
                                                    const QueryValues &query) const {
  http::Headers headers;
  if (!p_->token.empty()) headers.set("Authorization", "Bearer " + p_->token);
  if (!p_->userAgent.empty()) headers.set("User-Agent", p_->userAgent);
  WsDialOutcome dialed = wsDial(ctx, wsURL(path, query), headers);
  if (dialed.response) noteVersion(*p_, dialed.response->headers);
  // Like the REST calls' lines: the call, then the status and request ID or the failure.
  if (dialed.response) {
    writeDebugLine(*p_, fmt::format("GET {} (websocket) -> {} (request {})", path,
                                    dialed.response->status,
                                    dialed.response->headers.get("X-Request-Id")));
  } else {
    writeDebugLine(*p_, fmt::format("GET {} (websocket) -> {}", path, *dialed.error));
  }
  if (dialed.conn) return dialed.conn;
  if (!dialed.response || dialed.response->status < 400) return fail(*dialed.error);
  // The server's own message says more than the handshake status.
  return fail(errorFromResponse(dialed.response->status, dialed.response->headers,
                                dialed.response->body, p_->token));
}

} // namespace vantor::client
