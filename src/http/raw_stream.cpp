/*
 * Opens a connection through a libcurl easy handle in connect-only mode, then moves bytes over it
 * with easy_recv and easy_send. Both calls are non-blocking, so read and write loop: try the call
 * under the I/O lock, and on CURLE_AGAIN release the lock and poll the socket. An atomic flag, set
 * before the socket is shut down, lets those loops tell a local shutdown from an end or error
 * caused by the peer.
 */
#include "http/raw_stream.h"

#include "base/text.h"
#include "http/curl_session.h"
#include "http/transport.h"
#include "http/trust_failure.h"
#include "http/url.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace vantor::http {

namespace {

std::string openFailure(std::string_view url, std::string_view detail) {
  return fmt::format("Get {}: {}", text::quote(redactUrl(url)), text::trimSpace(detail));
}

// Ends a connect attempt once the caller's context is done (libcurl asks several times a
// second while it connects).
int abortWhenDone(void *ctx, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes libcurl abort the transfer.
  return static_cast<const Context *>(ctx)->done() ? 1 : 0;
}

} // namespace

const Error &endOfStreamError() {
  static const Error error("EOF");
  return error;
}

const Error &closedStreamError() {
  static const Error error("use of closed network connection");
  return error;
}

// Owns the easy handle and the error buffer libcurl writes into. The destructor body runs before
// the members go, so the buffer outlives the handle that points to it.
struct RawStream::Handle {
  const detail::CurlApi &curl;
  CURL *easy = nullptr;
  std::array<char, CURL_ERROR_SIZE> errorText{};

  explicit Handle(const detail::CurlApi &api) : curl(api), easy(api.easy_init()) {}
  ~Handle() {
    if (easy != nullptr) curl.easy_cleanup(easy);
  }
};

Result<std::unique_ptr<RawStream>> RawStream::open(const Context &ctx, const std::string &url) {
  auto session = detail::CurlSession::instance();
  if (!session)
    return fail(Error::wrap(openFailure(url, session.error().message()), session.error()));
  const detail::CurlApi &curl = (*session)->curl();
  auto handle = std::make_unique<Handle>(curl);
  CURL *h = handle->easy;
  if (h == nullptr) return fail(openFailure(url, "out of memory"));
  curl.setopt(h, CURLOPT_URL, url.c_str());
  curl.setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // easy_perform returns once the connection is ready, without sending a request; easy_send and
  // easy_recv work only on a handle set up this way.
  curl.setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  // HTTP/1.1 only: ALPN must not pick h2, the upgrade is an HTTP/1.1 exchange.
  curl.setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Through an HTTP proxy even a plain ws:// connection needs a CONNECT tunnel.
  curl.setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl.setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl.setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl.setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl.setopt(h, CURLOPT_TCP_NODELAY, 1L);
  curl.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeLimit.count()));
  curl.setopt(h, CURLOPT_ERRORBUFFER, handle->errorText.data());
  detail::applyTrust(curl, h);
  // libcurl calls the progress callback only while NOPROGRESS is 0.
  curl.setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.setopt(h, CURLOPT_XFERINFOFUNCTION, &abortWhenDone);
  curl.setopt(h, CURLOPT_XFERINFODATA, const_cast<Context *>(&ctx));

  const CURLcode rc = curl.easy_perform(h);
  // The handle outlives this call but `ctx` belongs to the caller, so the callback that points to
  // it is detached before the stream is handed out.
  curl.setopt(h, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
  curl.setopt(h, CURLOPT_NOPROGRESS, 1L);
  // Checked before `rc`: a cancelled attempt shows up there only as an aborted callback, while the
  // context knows the reason. A connection that succeeded just as the context ended is dropped
  // too.
  if (auto reason = ctx.error()) {
    return fail(Error::wrap(openFailure(url, reason->message()), *reason));
  }
  if (rc != CURLE_OK) {
    const char *errorText = handle->errorText.data();
    return fail(detail::connectionError(curl, rc, errorText, url, [&](std::string_view detail) {
      return openFailure(url, detail);
    }));
  }
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl.easy_getinfo(h, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD) {
    return fail(openFailure(url, "no connection to hand over"));
  }
  handle->errorText[0] = '\0';
  return std::unique_ptr<RawStream>(new RawStream(std::move(handle), fd));
}

// `fd` is borrowed for poll and shutdown; the easy handle keeps ownership of the socket, so
// nothing here closes it.
RawStream::RawStream(std::unique_ptr<Handle> handle, int fd)
    : handle_(std::move(handle)), fd_(fd) {}

// Defined here because unique_ptr needs the complete Handle to destroy it. Its easy_cleanup closes
// the connection.
RawStream::~RawStream() = default;

void RawStream::shutdown() {
  // The flag is set before the socket call wakes anyone, so a woken reader or writer already sees
  // it. The exchange lets one caller through.
  if (shutDown_.exchange(true)) return;
  ::shutdown(fd_, SHUT_RDWR);
}

void RawStream::waitFor(short events) const {
  pollfd p{fd_, events, 0};
  while (!shutDown_.load()) {
    // No timeout is needed, since shutting the socket down also ends the poll. A signal restarts
    // the wait; another poll error returns, leaving the next libcurl call to report it.
    const int n = ::poll(&p, 1, -1);
    if (n > 0 || (n < 0 && errno != EINTR)) return;
  }
}

Result<std::size_t> RawStream::read(char *buf, std::size_t n) {
  for (;;) {
    if (shutDown_.load()) return fail(closedStreamError());
    std::size_t got = 0;
    CURLcode rc;
    {
      std::lock_guard guard(io_);
      rc = handle_->curl.easy_recv(handle_->easy, buf, n, &got);
    }
    // A local shutdown can make easy_recv return zero bytes or an error, so the flag is read again
    // before the result is taken for the peer's doing.
    if (shutDown_.load()) return fail(closedStreamError());
    if (rc == CURLE_OK) {
      // Zero bytes mean the end only if some were asked for; a read with `n` of 0 returns 0.
      if (got == 0 && n > 0) return fail(endOfStreamError());
      return got;
    }
    if (rc != CURLE_AGAIN) return failf("read: {}", handle_->curl.easy_strerror(rc));
    // Only now may poll decide: TLS can hold decrypted bytes that the socket does not show.
    waitFor(POLLIN);
  }
}

Status RawStream::write(std::string_view data) {
  while (!data.empty()) {
    if (shutDown_.load()) return fail(closedStreamError());
    std::size_t sent = 0;
    CURLcode rc;
    {
      std::lock_guard guard(io_);
      rc = handle_->curl.easy_send(handle_->easy, data.data(), data.size(), &sent);
    }
    if (rc == CURLE_OK) {
      data.remove_prefix(sent);
      continue;
    }
    if (rc != CURLE_AGAIN) {
      if (shutDown_.load()) return fail(closedStreamError());
      return failf("write: {}", handle_->curl.easy_strerror(rc));
    }
    waitFor(POLLOUT);
  }
  return {};
}

} // namespace vantor::http
