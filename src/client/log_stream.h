// Log streams: the log of a pod, a placement or a training job read as one long GET reply
// without a time limit, with what the server says about the stream in its headers.
#pragma once

#include "base/duration.h"
#include "base/error.h"
#include "base/timefmt.h"
#include "client/url_encoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantor::http {
class StreamedResponse;
} // namespace vantor::http

namespace vantor::client {

// The options of every log read. Each becomes a query parameter only when set.
struct PodLogOptions {
  bool follow = false;   // keep the reply open and deliver new lines as they come
  std::int64_t tail = 0; // the last N lines; 0 or less: no line limit
  std::string container; // empty: the server chooses
  bool previous = false; // the last terminated run of the container
  Duration since{};      // only the last span of log; 0 or less: unset
  std::optional<Timestamp> sinceTime;
  std::int64_t limitBytes = 0; // stop after this many bytes; 0 or less: unset
  bool timestamps = false;     // each line prefixed with its receive time
  bool store = false;          // the stored log instead of the live one (source=store)
  std::string search;          // handed to the server as it is
  std::int64_t before = 0;
  std::int64_t after = 0;

  // follow, tail, container, previous, since (as 15m0s), sinceTime (UTC, trimmed fraction, Z),
  // limitBytes, timestamps, source=store, search, before, after.
  QueryValues query() const;
};

struct PlacementLogOptions : PodLogOptions {
  // The engine pod by index; absent means the newest pod. Sent whenever present, 0 included.
  std::optional<std::int64_t> replica;

  QueryValues query() const;
};

// An open log. Reading passes straight through to the reply body; closing it (or destroying
// it) ends the reply, and so a followed stream. Read by one thread at a time; another thread
// stops a waiting read by cancelling the context the stream was opened with.
class LogStream {
public:
  explicit LogStream(std::unique_ptr<http::StreamedResponse> body);
  LogStream(LogStream &&) noexcept;
  LogStream &operator=(LogStream &&) noexcept;
  ~LogStream();

  // Up to `n` bytes, waiting for at least one; 0 at the end of the log.
  Result<std::size_t> read(char *buf, std::size_t n);
  void close();
  // The bare reply body, leaving this stream empty.
  std::unique_ptr<http::StreamedResponse> releaseBody();

  std::string source;                  // X-Vantor-Log-Source: pod and container, or "snapshot"
  std::string window;                  // X-Vantor-Log-Window: the span of log the server can cover
  bool snapshot = false;               // source is exactly "snapshot"
  std::optional<Timestamp> capturedAt; // X-Vantor-Log-Captured-At, when it parses

private:
  std::unique_ptr<http::StreamedResponse> body_;
};

} // namespace vantor::client
