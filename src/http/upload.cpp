/*
 * Sends one request whose body is read from a file descriptor as libcurl asks for it, and collects
 * the reply up to the body limit. exchangeFile builds an Upload on the stack, and its run
 * configures the easy handle, adds it to the borrowed multi handle and loops until the transfer or
 * the context ends. The libcurl callbacks run inside multi_perform on that same thread, so the
 * response and the failure fields need no lock. Only the wakeup comes from another thread.
 */
#include "http/upload.h"

#include "base/text.h"
#include "http/curl_session.h"
#include "http/trust_failure.h"
#include "http/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stop_token>
#include <unistd.h>

namespace vantor::http {

namespace {

using detail::CurlApi;
using detail::CurlSession;

// Upper bound of one wait, so that a passed deadline is noticed without a wakeup.
constexpr long kPollSliceMs = 1000;

// Rounds up so that a deadline 0.4 ms away waits 1 ms instead of spinning on a zero timeout. With
// 2500 ms left the result is 1000, and a deadline already past gives 0.
long pollTimeoutMs(const Context &ctx) {
  auto deadline = ctx.deadline();
  if (!deadline) return kPollSliceMs;
  auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now());
  return std::clamp<long>(static_cast<long>(remaining.count()), 0, kPollSliceMs);
}

// The explicit length 3 keeps the NUL in the search set. A CR or LF would end the header line
// early, and a NUL would cut it short once it is passed as a C string.
bool safeFieldText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// One upload through a borrowed multi handle; waits happen in curl_multi_poll, which a
// cancellation from another thread interrupts.
class Upload {
public:
  // Either handle may come back null here; configure reports that before anything uses them.
  Upload(CurlSession &session, const Request &request, const FileBody &body)
      : session_(session), curl_(session.curl()), request_(request), body_(body),
        remaining_(body.size) {
    easy_ = curl_.easy_init();
    multi_ = session_.acquireMulti();
  }
  // The easy handle leaves the multi handle before it is cleaned up, so the session gets back a
  // multi handle without this transfer. The header list goes last because libcurl does not copy it
  // and the easy handle refers to it until cleanup.
  ~Upload() {
    if (multi_ != nullptr && easy_ != nullptr) curl_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) session_.releaseMulti(multi_);
    curl_.slist_free_all(headerList_);
  }
  Upload(const Upload &) = delete;
  Upload &operator=(const Upload &) = delete;

  Result<Response> run(const Context &ctx) {
    VANTOR_TRY(configure());
    if (CURLMcode rc = curl_.multi_add_handle(multi_, easy_); rc != CURLM_OK) {
      return fail(failure(curl_.multi_strerror(rc)));
    }
    VANTOR_TRY(drive(ctx));
    // The file's own error explains an aborted transfer better than libcurl's "aborted".
    if (readFailure_) return fail(*readFailure_);
    if (transferFailure_) return fail(*transferFailure_);
    return std::move(response_);
  }

private:
  Status configure() {
    if (easy_ == nullptr || multi_ == nullptr) return fail(failure("out of memory"));
    CURL *h = easy_;
    curl_.setopt(h, CURLOPT_URL, request_.url.c_str());
    curl_.setopt(h, CURLOPT_PROTOCOLS_STR, request_.httpsOnly ? "https" : "http,https");
    // Keeps libcurl from using signals for timeouts, which is not workable in a process with
    // several threads.
    curl_.setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_.setopt(h, CURLOPT_SHARE, session_.share());
    curl_.setopt(h, CURLOPT_ERRORBUFFER, errorText_.data());
    detail::applyTrust(curl_, h);
    curl_.setopt(h, CURLOPT_HEADERFUNCTION, &Upload::onHeader);
    curl_.setopt(h, CURLOPT_HEADERDATA, this);
    curl_.setopt(h, CURLOPT_WRITEFUNCTION, &Upload::onBody);
    curl_.setopt(h, CURLOPT_WRITEDATA, this);
    curl_.setopt(h, CURLOPT_READFUNCTION, &Upload::onRead);
    curl_.setopt(h, CURLOPT_READDATA, this);
    curl_.setopt(h, CURLOPT_UPLOAD, 1L);
    // Announces the length up front; readBody must then deliver exactly this many bytes or abort.
    curl_.setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_.size));
    curl_.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeLimit.count()));
    curl_.setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    if (request_.timeLimit) {
      curl_.setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.timeLimit->count()));
    }
    // CURLOPT_UPLOAD already makes the method PUT, so only other methods need an override.
    if (request_.method != "PUT") curl_.setopt(h, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    return setHeaders();
  }

  Status setHeaders() {
    std::vector<std::string> lines;
    for (const auto &[name, value] : request_.headers.fields()) {
      // The value is left out of the message: it may be a secret.
      if (name.empty() || !safeFieldText(name) || name.find(':') != std::string::npos ||
          !safeFieldText(value)) {
        return fail(failure(fmt::format("invalid header field {}", text::quote(name))));
      }
      // libcurl takes "Name:" as an order to drop the header, so a field with an empty value has
      // to be written "Name;" to be sent at all.
      lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before the body.
    if (!request_.headers.has("Expect")) lines.emplace_back("Expect:");
    for (const std::string &line : lines) {
      // A failed append returns null and leaves the old list intact. Keeping the result apart
      // until it is checked lets the destructor still free that list.
      curl_slist *next = curl_.slist_append(headerList_, line.c_str());
      if (next == nullptr) return fail(failure("out of memory"));
      headerList_ = next;
    }
    curl_.setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    return {};
  }

  Status drive(const Context &ctx) {
    // Runs on the cancelling thread, or at once if the stop was already requested. Its destructor
    // waits for a callback in progress, so no wakeup can reach multi_ after drive returns and the
    // handle goes back to the session.
    std::stop_callback wakeOnCancel(ctx.stopToken(), [this] { curl_.multi_wakeup(multi_); });
    for (;;) {
      // Only the end of the context makes drive fail. Transfer errors are stored and drive returns
      // success, which lets run put a file read error ahead of them.
      if (auto reason = ctx.error())
        return fail(Error::wrap(failureText(reason->message()), *reason));
      int running = 0;
      if (CURLMcode rc = curl_.multi_perform(multi_, &running); rc != CURLM_OK) {
        transferFailure_ = failure(curl_.multi_strerror(rc));
        return {};
      }
      if (collectCompletion()) return {};
      // A wakeup sent before this call is not lost: it makes the next poll return immediately, and
      // the loop then sees the cancelled context.
      curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(pollTimeoutMs(ctx)), nullptr);
    }
  }

  // True once the transfer ended (its outcome is kept).
  bool collectCompletion() {
    int queued = 0;
    while (CURLMsg *msg = curl_.multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
      const CURLcode rc = msg->data.result;
      // A write error after the body was cut is the stop that bodyChunk itself asked for, so it
      // counts as success.
      if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && response_.cut)) {
        transferFailure_ = detail::connectionError(
            curl_, rc, errorText_.data(), request_.url,
            [this](std::string_view detail) { return failureText(detail); });
      }
      return true;
    }
    return false;
  }

  // Turns "PUT" into "Put", giving messages of the form `Put "<url>": <detail>`.
  std::string failureText(std::string_view detail) const {
    std::string op = text::toLower(request_.method);
    if (!op.empty()) op[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(op[0])));
    return fmt::format("{} {}: {}", op, text::quote(redactUrl(request_.url)), detail);
  }
  Error failure(std::string_view detail) const { return Error(failureText(detail)); }

  static std::size_t onRead(char *buffer, std::size_t size, std::size_t count, void *self) {
    return static_cast<Upload *>(self)->readBody(buffer, size * count);
  }
  static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *self) {
    static_cast<Upload *>(self)->headerLine(std::string_view(data, size * count));
    return size * count;
  }
  static std::size_t onBody(char *data, std::size_t size, std::size_t count, void *self) {
    return static_cast<Upload *>(self)->bodyChunk(std::string_view(data, size * count));
  }

  std::size_t readBody(char *buffer, std::size_t room) {
    // Returning 0 tells libcurl that the body is complete. With 100000 bytes announced and room
    // for 65536, the calls can yield 65536, then 34464, then 0; bytes past the announced size are
    // never read.
    if (remaining_ == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, remaining_));
    for (;;) {
      const ssize_t got = ::read(body_.fd, buffer, want);
      if (got > 0) {
        remaining_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      readFailure_ = failure(got == 0 ? "the file ended before its announced size"
                                      : fmt::format("reading the body: {}", std::strerror(errno)));
      // libcurl reports this as an aborted callback; the cause is kept in readFailure_.
      return CURL_READFUNC_ABORT;
    }
  }

  void headerLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    if (text::hasPrefix(line, "HTTP/")) {
      // Every response (a 1xx, the final one) starts its own set of fields.
      response_.headers.clear();
      response_.status = 0;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        // Reads at most three digits after the first space, so "HTTP/1.1 204 No Content" and
        // "HTTP/2 204" both give 204.
        for (char c : line.substr(space + 1, 3)) {
          if (c < '0' || c > '9') break;
          response_.status = response_.status * 10 + (c - '0');
        }
      }
      return;
    }
    // Splits at the first colon, so a value such as a URL keeps its own. The blank line that ends
    // the block has none and is skipped.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response_.headers.add(std::string(text::trimSpace(line.substr(0, colon))),
                          std::string(text::trimSpace(line.substr(colon + 1))));
  }

  std::size_t bodyChunk(std::string_view chunk) {
    // The inner min keeps the unsigned subtraction from wrapping. With a limit of 10 and 8 bytes
    // held, a chunk of 5 adds 2 and marks the cut; a chunk of exactly 2 fits and does not.
    const std::size_t room =
        request_.bodyLimit - std::min(request_.bodyLimit, response_.body.size());
    if (chunk.size() > room) {
      response_.body.append(chunk.substr(0, room));
      response_.cut = true;
      return room; // short count: libcurl stops the transfer
    }
    response_.body.append(chunk);
    return chunk.size();
  }

  CurlSession &session_;
  const CurlApi &curl_;
  // Held by reference, so the request must outlive the Upload. The descriptor in body_ is a plain
  // copy and is not closed here.
  const Request &request_;
  FileBody body_;
  std::uint64_t remaining_;
  CURL *easy_ = nullptr;
  CURLM *multi_ = nullptr;
  curl_slist *headerList_ = nullptr;
  // libcurl writes here for as long as the easy handle lives, so the buffer is a member, still
  // alive when the destructor cleans that handle up.
  std::array<char, CURL_ERROR_SIZE> errorText_{};
  Response response_;
  std::optional<Error> readFailure_;
  std::optional<Error> transferFailure_;
};

} // namespace

Result<Response> exchangeFile(const Context &ctx, const Request &request, const FileBody &body) {
  auto session = CurlSession::instance();
  if (!session) return fail(session.error());
  Upload upload(**session, request, body);
  return upload.run(ctx);
}

} // namespace vantor::http
