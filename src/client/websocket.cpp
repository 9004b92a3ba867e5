/*
 * Opens a WebSocket connection over a raw stream and exchanges frames on it. wsDial sends the
 * upgrade request, checks the reply and hands the stream, with the bytes read past the reply's
 * head, to a WsConn. Read decodes frames through readFull and one buffer, while outgoing frames,
 * pongs and the close frame included, go through writeFrame and its lock. Stream reads and writes
 * take no context: a Watch shuts the stream down when the context ends, which is what gets a
 * blocked call to return. The connection is finished after that.
 */
#include "client/websocket.h"

#include "base/duration.h"
#include "base/random_bytes.h"
#include "base/text.h"
#include "client/time_limit.h"
#include "http/raw_stream.h"
#include "http/url.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <stop_token>
#include <thread>

namespace vantor::client {

namespace {

// Goes into the hash of wsAcceptFor and must match the server's text exactly; one changed
// character would make every handshake fail the accept check.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Also the threshold in readFull from which a read bypasses the buffer.
constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr std::size_t kHandshakeHeaderLimit = 64 * 1024;
constexpr std::size_t kRefusalBodyLimit = 64 * 1024;
constexpr auto kCloseSendWait = std::chrono::seconds(2);

std::string base64(const unsigned char *data, std::size_t n) {
  // Four characters for every started group of three bytes: 16 bytes give 24 characters, 20 bytes
  // give 28. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
  // terminator.
  std::string out(4 * ((n + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

// XORs `data` with the 4-byte key, key byte i mod 4 for byte i.
void applyMask(char *data, std::size_t n, const unsigned char key[4]) {
  // The key is repeated twice to mask eight bytes at a time. As 8 is a multiple of 4, the tail
  // loop can go on with i % 4: for 11 bytes, bytes 8 to 10 use key bytes 0 to 2. Loading and
  // storing with memcpy keeps the byte order right on any machine and needs no alignment. Applying
  // the same key again restores the data.
  std::uint64_t wide;
  unsigned char pattern[8];
  for (int i = 0; i < 8; ++i)
    pattern[i] = key[i % 4];
  std::memcpy(&wide, pattern, 8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, data + i, 8);
    chunk ^= wide;
    std::memcpy(data + i, &chunk, 8);
  }
  for (; i < n; ++i)
    data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

const Error &messageTooLarge() {
  static const Error error("websocket: message too large");
  return error;
}

bool validFieldValue(std::string_view value) {
  // The length 3 is spelled out because the NUL would otherwise end the set. A CR or LF in a value
  // would end its line and turn the rest into further header fields.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool validFieldName(std::string_view name) {
  // Bytes from 0x80 up are refused whether char is signed or not: they fail the first comparison
  // as negative numbers or the second as large ones.
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return c > ' ' && c < 0x7f && c != ':'; });
}

std::string transportFailure(std::string_view url, std::string_view detail) {
  return fmt::format("Get {}: {}", text::quote(http::redactUrl(url)), detail);
}

// The upgrade request: request line, Host, the caller's fields, then the upgrade fields.
Result<std::string> upgradeRequest(const http::UrlParts &url, const http::Headers &headers,
                                   const std::string &key) {
  std::string target = url.path.empty() ? "/" : url.path;
  if (!url.query.empty()) target += "?" + url.query;
  std::string host = url.host;
  if (!url.port.empty()) host += ":" + url.port;
  std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\n", target, host);
  for (const auto &[name, value] : headers.fields()) {
    // The value stays out of the message: it may be a token.
    if (!validFieldName(name) || !validFieldValue(value)) {
      return failf("invalid header field {}", text::quote(name));
    }
    request += fmt::format("{}: {}\r\n", name, value);
  }
  request += "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n";
  request += fmt::format("Sec-WebSocket-Key: {}\r\n\r\n", key);
  return request;
}

// Returns 0 for a line it cannot read, which parseResponseHead treats as a malformed reply. In
// "HTTP/1.1 101 Switching Protocols" the space is at index 8, so the line needs at least 12
// characters and the digits are at 9 to 11.
int parseStatusLine(std::string_view line) {
  if (!text::hasPrefix(line, "HTTP/")) return 0;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// Parses the status line and fields of `block` (without the blank line).
bool parseResponseHead(std::string_view block, WsResponse &response) {
  bool first = true;
  while (!block.empty()) {
    auto end = block.find("\r\n");
    std::string_view line = block.substr(0, end);
    // The last line has no CRLF because the caller cuts the block before the blank line; emptying
    // `block` there ends the loop.
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
    if (first) {
      response.status = parseStatusLine(line);
      if (response.status == 0) return false;
      first = false;
      continue;
    }
    const auto colon = line.find(':');
    // A line without a colon is skipped and does not fail the reply; only a bad status line or an
    // empty block does.
    if (colon == std::string_view::npos) continue;
    response.headers.add(std::string(text::trimSpace(line.substr(0, colon))),
                         std::string(text::trimSpace(line.substr(colon + 1))));
  }
  return !first;
}

// The decoded start of a chunked body held in `raw`; sets `complete` at the last chunk.
std::string dechunk(std::string_view raw, bool &complete) {
  std::string out;
  complete = false;
  for (;;) {
    const auto end = raw.find("\r\n");
    if (end == std::string_view::npos) return out;
    std::size_t size = 0;
    std::string_view digits = raw.substr(0, end);
    // Chunk extensions after ";" are ignored: "1a;x=1" gives 1 * 16 + 10 = 26 bytes.
    if (auto semi = digits.find(';'); semi != std::string_view::npos)
      digits = digits.substr(0, semi);
    for (char c : text::trimSpace(digits)) {
      const int v =
          std::isxdigit(static_cast<unsigned char>(c))
              ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                             : (std::tolower(c) - 'a' + 10))
              : -1;
      if (v < 0) return out;
      size = size * 16 + static_cast<std::size_t>(v);
      // Holding the size just above the limit keeps the multiplication from overflowing on a long
      // run of digits.
      if (size > kRefusalBodyLimit) size = kRefusalBodyLimit + 1;
    }
    if (size == 0) {
      complete = true;
      return out;
    }
    raw.remove_prefix(end + 2);
    // A chunk that has only partly arrived is still added, so a body that breaks off keeps its
    // beginning.
    out.append(raw.substr(0, size));
    if (raw.size() < size + 2) return out;
    raw.remove_prefix(size + 2);
  }
}

// Reads what the refusal's body holds, at most 64 KiB: by Content-Length, by chunks, or to
// the end of the stream.
std::string readRefusalBody(http::RawStream &stream, const WsResponse &head, std::string raw) {
  const std::string lengthText = head.headers.get("Content-Length");
  const bool chunked =
      text::toLower(head.headers.get("Transfer-Encoding")).find("chunked") != std::string::npos;
  // Without a Content-Length the limit itself is the target, and the body ends there or when the
  // stream does.
  std::size_t want = kRefusalBodyLimit;
  if (!chunked && !lengthText.empty()) {
    want = std::min<std::size_t>(want, std::strtoull(lengthText.c_str(), nullptr, 10));
  }
  std::array<char, 4096> chunk{};
  for (;;) {
    if (chunked) {
      bool complete = false;
      // Decoding starts again from the first byte after each read, so no state is carried between
      // reads; the limits on `raw` and on the decoded text bound the repeated work.
      std::string decoded = dechunk(raw, complete);
      if (complete || decoded.size() >= kRefusalBodyLimit) {
        decoded.resize(std::min(decoded.size(), kRefusalBodyLimit));
        return decoded;
      }
      // Bounds the framing as well as the data: with one-byte chunks, six raw bytes carry one byte
      // of body, and the decoded text alone would reach its limit very late.
      if (raw.size() > 2 * kRefusalBodyLimit) return decoded;
    } else if (raw.size() >= want) {
      raw.resize(want);
      return raw;
    }
    auto got = stream.read(chunk.data(), chunk.size());
    // Any read failure, not just the end of the stream, ends the body here, and what has arrived
    // is returned without an error.
    if (!got) {
      bool complete = false;
      return chunked ? dechunk(raw, complete) : raw;
    }
    raw.append(chunk.data(), *got);
  }
}

} // namespace

Error wsCloseError(int code, std::string reason) {
  // The message has to be built before `reason` is moved into the payload.
  std::string message = fmt::format("websocket closed: {} {}", code, reason);
  return Error::withPayload(std::move(message), WsCloseError{code, std::move(reason)});
}

std::string wsAcceptFor(std::string_view key) {
  // The key is hashed as its base64 text, not as the 16 bytes behind it. SHA-1 gives 20 bytes, so
  // the result has 28 characters.
  const std::string input = std::string(key) + std::string(kAcceptGuid);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr);
  return base64(digest, length);
}

// ---- Watch ----

struct WsConn::Watch::State {
  // Borrowed, not owned: the watch has to be stopped before the stream is destroyed.
  http::RawStream *stream = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by `mu`; tells the timer thread that the watch ended before the deadline.
  bool stopped = false;
  std::optional<std::stop_callback<std::function<void()>>> onCancel;
  std::thread deadlineTimer;
};

WsConn::Watch::Watch(const Context &ctx, http::RawStream *stream) {
  const auto deadline = ctx.deadline();
  std::stop_token token = ctx.stopToken();
  if (!token.stop_possible() && !deadline) return; // nothing can ever end it
  state_ = std::make_shared<State>();
  state_->stream = stream;
  // If the token is already cancelled, the callback runs right here in the constructor and the
  // stream is shut down before the caller uses it.
  state_->onCancel.emplace(token, std::function<void()>([stream] { stream->shutdown(); }));
  if (deadline) {
    // The thread holds its own reference to the state. wait_until returns false only if the
    // deadline came while `stopped` was still unset, and just then the stream is shut down.
    state_->deadlineTimer = std::thread([state = state_, when = *deadline] {
      std::unique_lock lock(state->mu);
      if (!state->cv.wait_until(lock, when, [&] { return state->stopped; })) {
        state->stream->shutdown();
      }
    });
  }
}

WsConn::Watch::~Watch() {
  stop();
}

// Once this returns, neither the callback nor the timer can touch the stream any more. A second
// call, or one on a watch that had nothing to wait for, finds no state and does nothing.
void WsConn::Watch::stop() {
  if (!state_) return;
  // Destroying the callback waits for one that is running on another thread.
  state_->onCancel.reset();
  {
    std::lock_guard lock(state_->mu);
    // Set under the lock so that the timer thread cannot check the flag, miss the notification and
    // then sleep until the deadline.
    state_->stopped = true;
  }
  state_->cv.notify_all();
  if (state_->deadlineTimer.joinable()) state_->deadlineTimer.join();
  state_.reset();
}

WsConn::Watch WsConn::watch(const Context &ctx) {
  return Watch(ctx, stream_.get());
}

// ---- Connection ----

WsConn::WsConn(std::unique_ptr<http::RawStream> stream, std::string buffered)
    : stream_(std::move(stream)), buf_(std::max(kReadBufferSize, buffered.size())) {
  std::copy(buffered.begin(), buffered.end(), buf_.begin());
  bufEnd_ = buffered.size();
}

WsConn::~WsConn() {
  stream_->shutdown();
}

// Takes buffered bytes first and reads from the stream only when the buffer is empty. A buffered
// read may fetch more than was asked for; the surplus stays between bufStart_ and bufEnd_ for the
// next call.
Status WsConn::readFull(char *dst, std::size_t n, bool atFrameStart) {
  bool readAny = false;
  while (n > 0) {
    if (bufStart_ < bufEnd_) {
      const std::size_t take = std::min(n, bufEnd_ - bufStart_);
      std::memcpy(dst, buf_.data() + bufStart_, take);
      bufStart_ += take;
      dst += take;
      n -= take;
      readAny = true;
      continue;
    }
    // Large payloads go straight to their destination.
    const bool direct = n >= buf_.size();
    auto got = direct ? stream_->read(dst, n) : stream_->read(buf_.data(), buf_.size());
    if (!got) {
      // An end of stream counts as clean only before the first byte of a frame. Within a header or
      // payload the frame is cut off, so the error is a different one.
      if (errors::is(got.error(), http::endOfStreamError()) && (readAny || !atFrameStart)) {
        return fail("unexpected EOF");
      }
      return fail(got.error());
    }
    readAny = true;
    if (direct) {
      dst += *got;
      n -= *got;
    } else {
      bufStart_ = 0;
      bufEnd_ = *got;
    }
  }
  return {};
}

Result<WsMessage> WsConn::Read(const Context &ctx) {
  Watch watching(ctx, stream_.get());
  WsMessage message;
  message.type = kWsContinuation;
  // Payload bytes of the current message so far. Control frames between fragments go to a string
  // of their own and leave this count and the message alone.
  std::int64_t assembled = 0;
  for (;;) {
    unsigned char head[2];
    VANTOR_TRY(readFull(reinterpret_cast<char *>(head), 2, /*atFrameStart=*/true));
    // The first byte holds the final flag and the opcode, the second the mask flag and a 7-bit
    // length: 0x81 0x05 is a complete text message of 5 bytes.
    const bool fin = (head[0] & 0x80) != 0;
    const int opcode = head[0] & 0x0f;
    const bool masked = (head[1] & 0x80) != 0;
    std::uint64_t length = head[1] & 0x7f;
    // 126 and 127 announce a longer length in the next 2 or 8 bytes, highest byte first: 0x01 0x2C
    // is 300.
    if (length == 126 || length == 127) {
      unsigned char ext[8];
      const std::size_t width = length == 126 ? 2 : 8;
      VANTOR_TRY(readFull(reinterpret_cast<char *>(ext), width));
      length = 0;
      for (std::size_t i = 0; i < width; ++i)
        length = (length << 8) | ext[i];
    }
    const bool dataFrame = opcode <= kWsBinary;
    const std::int64_t before = opcode == kWsContinuation ? assembled : 0;
    // Checked before any memory is reserved. The top bit is tested first because the cast would
    // make such a length negative, and comparing with the remaining room avoids a sum that could
    // overflow. With a limit of 4194304 and 4000000 bytes assembled, a continuation may bring
    // 194304 more.
    if ((length >> 63) != 0 ||
        static_cast<std::int64_t>(length) > readLimit_ - (dataFrame ? before : 0)) {
      return fail(messageTooLarge());
    }
    unsigned char key[4] = {0, 0, 0, 0};
    if (masked) VANTOR_TRY(readFull(reinterpret_cast<char *>(key), 4));

    std::string control;
    char *payload = nullptr;
    if (dataFrame) {
      if (opcode != kWsContinuation) {
        message.type = opcode; // a new message; an unfinished one is dropped
        message.payload.clear();
        assembled = 0;
      }
      message.payload.resize(static_cast<std::size_t>(assembled + length));
      // Taken after the resize, which may move the earlier fragments to new memory.
      payload = message.payload.data() + assembled;
    } else {
      control.resize(length);
      payload = control.data();
    }
    VANTOR_TRY(readFull(payload, length));
    if (masked) applyMask(payload, length, key);

    switch (opcode) {
    case kWsContinuation:
    case kWsText:
    case kWsBinary:
      assembled += static_cast<std::int64_t>(length);
      if (fin) return message;
      break;
    case kWsClose: {
      // Reported when the close frame carries no code; RFC 6455 reserves 1005 for this. Otherwise
      // the first two bytes are the code, so 0x03 0xE8 is 1000.
      int code = 1005;
      std::string reason;
      if (control.size() >= 2) {
        code =
            (static_cast<unsigned char>(control[0]) << 8) | static_cast<unsigned char>(control[1]);
        reason = control.substr(2);
      }
      // From here on the end of the context can no longer cut off the close reply; closeWith has
      // its own time limit.
      watching.stop();
      (void)closeWith(1000);
      return fail(wsCloseError(code, std::move(reason)));
    }
    // The ping's payload goes back unmasked by the peer's key and masked with a new one. A failed
    // pong does not end the read.
    case kWsPing:
      (void)writeFrame(kWsPong, control);
      break;
    case kWsPong:
      break;
    default:
      return failf("websocket: unknown opcode {}", opcode);
    }
  }
}

Status WsConn::writeFrame(int opcode, std::string_view payload) {
  unsigned char key[4];
  // Without randomness the mask key would be guessable: the frame is not sent at all.
  VANTOR_TRY(randomBytes(key));
  const std::size_t n = payload.size();
  std::string frame;
  // Room for the largest header: 2 bytes, 8 of extended length and 4 of mask key.
  frame.reserve(14 + n);
  // 0x80 marks the frame as final.
  frame.push_back(static_cast<char>(0x80 | (opcode & 0x0f)));
  if (n <= 125) {
    frame.push_back(static_cast<char>(0x80 | n));
  } else if (n <= 0xffff) {
    // 0xFE is the mask flag plus 126, and 0xFF below is the flag plus 127. A payload of 300 bytes
    // gives 0xFE 0x01 0x2C.
    frame.push_back(static_cast<char>(0xfe));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n & 0xff));
  } else {
    frame.push_back(static_cast<char>(0xff));
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xff));
  }
  frame.append(reinterpret_cast<const char *>(key), 4);
  const std::size_t start = frame.size();
  frame.append(payload);
  applyMask(frame.data() + start, n, key);
  // Only the write needs the lock; it keeps frames of concurrent writers, pongs and the close
  // frame from mixing on the stream.
  std::lock_guard guard(wmu_);
  return stream_->write(frame);
}

Status WsConn::Write(const Context &ctx, int type, std::string_view payload) {
  // If the context ends during the write, the whole connection is closed, not just this frame
  // given up: after half a frame the peer could not find the start of the next one.
  Watch watching(ctx, stream_.get());
  return writeFrame(type, payload);
}

Status WsConn::Ping(const Context &ctx) {
  Watch watching(ctx, stream_.get());
  return writeFrame(kWsPing, {});
}

Status WsConn::closeWith(int code) {
  if (closeOnce_.exchange(true)) return {};
  const std::string payload{static_cast<char>((code >> 8) & 0xff), static_cast<char>(code & 0xff)};
  // Sending runs on its own thread because it may block, on the stream or on wmu_ behind another
  // writer. The task uses `this`, so the thread must be joined before returning.
  std::packaged_task<void()> send([this, payload] { (void)writeFrame(kWsClose, payload); });
  std::future<void> sent = send.get_future();
  std::thread sender(std::move(send));
  sent.wait_for(kCloseSendWait);
  // Shutting down also ends a send that a peer which never reads keeps blocked.
  stream_->shutdown();
  sender.join();
  return {};
}

// ---- Handshake ----

WsDialOutcome wsDial(const Context &ctx, std::string url, const http::Headers &headers) {
  WsDialOutcome outcome;
  auto failWith = [&outcome](Error error) -> WsDialOutcome & {
    outcome.error = std::move(error);
    return outcome;
  };
  if (auto at = url.find("wss://"); at != std::string::npos) url.replace(at, 6, "https://");
  if (auto at = url.find("ws://"); at != std::string::npos) url.replace(at, 5, "http://");
  auto parts = http::parseUrl(url);
  if (!parts) return failWith(Error(transportFailure(url, parts.error().message())));

  unsigned char nonce[16];
  if (auto random = randomBytes(nonce); !random) return failWith(random.error());
  const std::string key = base64(nonce, sizeof nonce);
  auto request = upgradeRequest(*parts, headers, key);
  if (!request) return failWith(Error(transportFailure(url, request.error().message())));

  // Connecting and the whole handshake (however slowly the reply comes) have a time limit;
  // the session afterwards has none.
  const std::chrono::milliseconds limit = responseTimeLimit();
  const Context handshake = ctx.withTimeout(limit);
  // The caller's context is asked first, so that its cancellation is not reported as a handshake
  // timeout.
  auto transportError = [&](const Error &cause) {
    if (auto reason = ctx.error()) {
      return Error::wrap(transportFailure(url, reason->message()), *reason);
    }
    if (handshake.done()) {
      return Error(transportFailure(
          url, fmt::format("no websocket handshake reply within {}", formatDuration(limit))));
    }
    return Error::wrap(transportFailure(url, cause.message()), cause);
  };
  auto opened = http::RawStream::open(handshake, url);
  if (!opened) return failWith(handshake.done() ? transportError(opened.error()) : opened.error());
  std::unique_ptr<http::RawStream> stream = std::move(*opened);

  // The handshake ends when the context does or its time is up.
  WsConn::Watch watching(handshake, stream.get());
  if (auto sent = stream->write(*request); !sent) return failWith(transportError(sent.error()));

  std::string received;
  std::size_t headEnd = std::string::npos;
  std::array<char, 4096> chunk{};
  while (headEnd == std::string::npos) {
    // Tested before each read, so up to 65536 + 4096 bytes can be held when the end of the head is
    // found.
    if (received.size() > kHandshakeHeaderLimit) {
      return failWith(Error(transportFailure(url, "server response headers exceeded the limit")));
    }
    auto got = stream->read(chunk.data(), chunk.size());
    if (!got) {
      if (errors::is(got.error(), http::endOfStreamError())) {
        return failWith(transportError(Error(received.empty() ? "EOF" : "unexpected EOF")));
      }
      return failWith(transportError(got.error()));
    }
    received.append(chunk.data(), *got);
    // Searches from the start again because the four bytes may be split between two reads.
    headEnd = received.find("\r\n\r\n");
  }
  WsResponse response;
  if (!parseResponseHead(std::string_view(received).substr(0, headEnd), response)) {
    return failWith(Error(transportFailure(url, "malformed HTTP response")));
  }
  // These bytes belong to the body of a refusal or, after a successful upgrade, to the server's
  // first frames.
  std::string rest = received.substr(headEnd + 4);

  if (response.status != 101) {
    // The watch is still active, so the handshake's time limit also covers a slow refusal body.
    response.body = readRefusalBody(*stream, response, std::move(rest));
    stream->shutdown();
    outcome.response = std::move(response);
    return failWith(Error(fmt::format("websocket handshake: HTTP {}", outcome.response->status)));
  }
  if (response.headers.get("Sec-WebSocket-Accept") != wsAcceptFor(key)) {
    stream->shutdown();
    outcome.response = std::move(response);
    return failWith(Error("websocket handshake: bad Sec-WebSocket-Accept"));
  }
  watching.stop();
  // The watch may have shut the stream down just before it was stopped. Without this test a dead
  // connection would be returned as a success.
  if (handshake.done()) {
    stream->shutdown();
    return failWith(transportError(Error("closed")));
  }
  outcome.response = std::move(response);
  outcome.conn = std::make_shared<WsConn>(std::move(stream), std::move(rest));
  return outcome;
}

} // namespace vantor::client
