#include "http/transfer.h"

#include "base/text.h"
#include "http/curl_session.h"
#include "http/trust_failure.h"
#include "http/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stop_token>
#include <vector>

namespace vantor::http::detail {

namespace {

// A stream stops receiving while this much body is waiting to be read.
constexpr std::size_t kStreamHighWater = 64 * 1024;
// Upper bound of one wait, so that a passed deadline is noticed without a wakeup.
constexpr long kPollSliceMs = 1000;
constexpr long kMaxRedirects = 10;

// "GET" -> "Get": the operation name used in transport errors.
std::string operationName(std::string_view method) {
  std::string op = text::toLower(method);
  if (!op.empty()) op[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(op[0])));
  return op;
}

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool validFieldName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar);
}

// Rejects what would end the field or the header block early (header injection).
bool validFieldValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The status code of a status line such as "HTTP/1.1 200 OK" or "HTTP/2 404".
int parseStatus(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// `<Method> "<url>": <detail>`.
std::string failureText(std::string_view method, std::string_view url, std::string_view detail) {
  return fmt::format("{} {}: {}", operationName(method), text::quote(redactUrl(url)), detail);
}

long pollTimeoutMs(const Context &ctx) {
  auto deadline = ctx.deadline();
  if (!deadline) return kPollSliceMs;
  auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now());
  return std::clamp<long>(static_cast<long>(remaining.count()), 0, kPollSliceMs);
}

} // namespace

Result<std::unique_ptr<Transfer>> Transfer::start(const Request &request, BodyMode mode) {
  auto session = CurlSession::instance();
  if (!session) {
    return fail(Error::wrap(failureText(request.method, request.url, session.error().message()),
                            session.error()));
  }
  std::unique_ptr<Transfer> transfer(new Transfer(**session, request, mode));
  VANTOR_TRY(transfer->configure(request));
  if (CURLMcode rc = transfer->curl_.multi_add_handle(transfer->multi_, transfer->easy_);
      rc != CURLM_OK) {
    return fail(transfer->transportError(transfer->curl_.multi_strerror(rc)));
  }
  return transfer;
}

Transfer::Transfer(CurlSession &session, const Request &request, BodyMode mode)
    : session_(session), curl_(session.curl()), method_(request.method), url_(request.url),
      requestBody_(request.body), mode_(mode), bodyLimit_(request.bodyLimit) {
  easy_ = curl_.easy_init();
  multi_ = session_.acquireMulti();
}

Transfer::~Transfer() {
  if (multi_ != nullptr && easy_ != nullptr) curl_.multi_remove_handle(multi_, easy_);
  if (easy_ != nullptr) curl_.easy_cleanup(easy_);
  if (multi_ != nullptr) session_.releaseMulti(multi_);
  curl_.slist_free_all(headerList_);
}

Status Transfer::configure(const Request &request) {
  if (easy_ == nullptr || multi_ == nullptr) return fail(transportError("out of memory"));
  CURL *h = easy_;
  curl_.setopt(h, CURLOPT_URL, url_.c_str());
  const char *protocols = request.httpsOnly ? "https" : "http,https";
  curl_.setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_.setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_.setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_.setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_.setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_.setopt(h, CURLOPT_SHARE, session_.share());
  curl_.setopt(h, CURLOPT_ERRORBUFFER, errorText_.data());
  applyTrust(curl_, h);
  curl_.setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_.setopt(h, CURLOPT_HEADERDATA, this);
  curl_.setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_.setopt(h, CURLOPT_WRITEDATA, this);
  curl_.setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // An exchange takes every encoding libcurl can decode: its body has a size limit. A stream
  // asks for none and decodes none: libcurl unpacks all that one network read holds at once
  // and holds it while the stream is paused, so a small gzip body that unpacks to gigabytes
  // would take that much memory. A server that encodes anyway is passed through as sent.
  if (mode_ == BodyMode::Collect) curl_.setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeLimit.count()));
  curl_.setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  if (request.timeLimit) {
    curl_.setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit->count()));
  }
  if (request.describeTls) {
    // The protocol is only in libcurl's connection report; the debug callback keeps it from
    // standard error.
    describeTls_ = true;
    curl_.setopt(h, CURLOPT_CERTINFO, 1L);
    curl_.setopt(h, CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
    curl_.setopt(h, CURLOPT_DEBUGDATA, this);
    curl_.setopt(h, CURLOPT_VERBOSE, 1L);
  }

  // POST, PUT and PATCH always carry a body; an empty one is announced as Content-Length: 0.
  if (!requestBody_ && (method_ == "POST" || method_ == "PUT" || method_ == "PATCH")) {
    requestBody_.emplace();
  }
  if (method_ == "HEAD") {
    curl_.setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method_ == "GET" && !requestBody_) {
    curl_.setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (requestBody_) {
      curl_.setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_->size()));
      curl_.setopt(h, CURLOPT_POSTFIELDS, requestBody_->data());
    }
    if (method_ != "POST") curl_.setopt(h, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }
  return setHeaders(request);
}

Status Transfer::setHeaders(const Request &request) {
  std::vector<std::string> lines;
  for (const auto &[name, value] : request.headers.fields()) {
    if (!validFieldName(name)) {
      return fail(transportError(fmt::format("invalid header field name {}", text::quote(name))));
    }
    // The value is left out of the message: it may be a secret.
    if (!validFieldValue(value)) {
      return fail(
          transportError(fmt::format("invalid header field value for {}", text::quote(name))));
    }
    // "Name;" is how libcurl sends a field with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" round trip, and no form content type on a body without one.
  if (!request.headers.has("Expect")) lines.emplace_back("Expect:");
  if (requestBody_ && !request.headers.has("Content-Type")) lines.emplace_back("Content-Type:");
  for (const std::string &line : lines) {
    curl_slist *next = curl_.slist_append(headerList_, line.c_str());
    if (next == nullptr) return fail(transportError("out of memory"));
    headerList_ = next;
  }
  curl_.setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  return {};
}

Status Transfer::drive(const Context &ctx, const std::function<bool()> &ready) {
  std::stop_callback wakeOnCancel(ctx.stopToken(), [this] { curl_.multi_wakeup(multi_); });
  for (;;) {
    if (auto reason = ctx.error()) {
      return fail(Error::wrap(failureText(method_, url_, reason->message()), *reason));
    }
    if (finished_ || ready()) return {};
    int running = 0;
    if (CURLMcode rc = curl_.multi_perform(multi_, &running); rc != CURLM_OK) {
      failure_ = transportError(curl_.multi_strerror(rc));
      finished_ = true;
      return {};
    }
    collectCompletion();
    if (finished_ || ready()) return {};
    curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(pollTimeoutMs(ctx)), nullptr);
  }
}

void Transfer::collectCompletion() {
  int queued = 0;
  while (CURLMsg *msg = curl_.multi_info_read(multi_, &queued)) {
    if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
    finished_ = true;
    const CURLcode rc = msg->data.result;
    // Stopping at the body limit is how a long body is cut, not a failure.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && truncated_)) continue;
    failure_ = connectionError(curl_, rc, errorText_.data(), url_, [this](std::string_view detail) {
      return failureText(method_, url_, detail);
    });
  }
}

Error Transfer::transportError(std::string_view detail) const {
  return Error(failureText(method_, url_, detail));
}

std::size_t Transfer::onHeader(char *data, std::size_t size, std::size_t count, void *self) {
  static_cast<Transfer *>(self)->headerLine(std::string_view(data, size * count));
  return size * count;
}

int Transfer::onDebug(CURL * /*handle*/, curl_infotype type, char *data, std::size_t size,
                      void *self) {
  if (type != CURLINFO_TEXT) return 0;
  if (auto protocol = tlsProtocolOf(std::string_view(data, size))) {
    static_cast<Transfer *>(self)->tlsProtocol_ = std::move(*protocol);
  }
  return 0;
}

std::optional<TlsDetails> Transfer::tlsDetails() const {
  if (!describeTls_) return std::nullopt;
  TlsDetails details{tlsProtocol_, std::nullopt};
  curl_certinfo *chain = nullptr;
  if (curl_.easy_getinfo(easy_, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain != nullptr &&
      chain->num_of_certs > 0) {
    // The first certificate of the chain is the server's own.
    for (const curl_slist *field = chain->certinfo[0]; field != nullptr; field = field->next) {
      if (auto expiry = certificateExpiryOf(field->data)) details.certificateExpiry = expiry;
    }
  }
  if (details.protocol.empty() && !details.certificateExpiry) return std::nullopt;
  return details;
}

std::size_t Transfer::onBody(char *data, std::size_t size, std::size_t count, void *self) {
  return static_cast<Transfer *>(self)->bodyChunk(std::string_view(data, size * count));
}

void Transfer::headerLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (text::hasPrefix(line, "HTTP/")) {
    // Every response (1xx, each redirect, the final one) starts its own set of fields.
    headers_.clear();
    headersComplete_ = false;
    status_ = parseStatus(line);
    return;
  }
  if (headersComplete_) return; // trailers of a chunked body
  if (line.empty()) {
    const bool followedRedirect = status_ / 100 == 3 && headers_.has("Location");
    headersComplete_ = status_ >= 200 && !followedRedirect;
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers_.add(std::string(text::trimSpace(line.substr(0, colon))),
               std::string(text::trimSpace(line.substr(colon + 1))));
}

std::size_t Transfer::bodyChunk(std::string_view chunk) {
  if (mode_ == BodyMode::Stream) {
    if (buffered().size() >= kStreamHighWater) {
      paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    body_.append(chunk);
    return chunk.size();
  }
  const std::size_t room = bodyLimit_ - std::min(bodyLimit_, body_.size());
  if (chunk.size() > room) {
    body_.append(chunk.substr(0, room));
    truncated_ = true;
    return room; // short count: libcurl stops the transfer
  }
  body_.append(chunk);
  return chunk.size();
}

std::string_view Transfer::buffered() const {
  return std::string_view(body_).substr(bodyStart_);
}

void Transfer::consume(std::size_t n) {
  bodyStart_ += std::min(n, body_.size() - bodyStart_);
  if (bodyStart_ == body_.size()) {
    body_.clear();
    bodyStart_ = 0;
  }
}

std::string Transfer::takeBody() {
  std::string out = body_.substr(bodyStart_);
  body_.clear();
  bodyStart_ = 0;
  return out;
}

void Transfer::resume() {
  if (!paused_) return;
  paused_ = false;
  // May hand the held-back data to onBody right here.
  curl_.easy_pause(easy_, CURLPAUSE_CONT);
}

} // namespace vantor::http::detail
