/*
 * Turns log options into query parameters, opens the log as a streamed GET and wraps the reply
 * body in a LogStream. The pod, placement and training openers differ in path and option type and
 * meet in streamLog, which fills the stream's public fields from the reply headers before the
 * caller sees it. The stream owns the body until close, releaseBody or a move takes it away, and
 * after that reading fails.
 */
#include "client/log_stream.h"

#include "client/client.h"
#include "http/streamed_response.h"

#include <string>

namespace vantor::client {

namespace {

void setDecimal(QueryValues &query, const char *key, std::int64_t value) {
  query[key] = {std::to_string(value)};
}

// Opens the log at `path` with its query; the header fields describe the stream.
Result<LogStream> streamLog(const Client &client, const Context &ctx, const std::string &path) {
  VANTOR_TRY_ASSIGN(auto body, client.streamGet(ctx, path));
  // Read before the move below, which leaves `body` null.
  const http::Headers headers = body->headers();
  LogStream stream(std::move(body));
  stream.source = headers.get("X-Vantor-Log-Source");
  stream.window = headers.get("X-Vantor-Log-Window");
  stream.snapshot = stream.source == "snapshot";
  const std::string capturedAt = headers.get("X-Vantor-Log-Captured-At");
  if (!capturedAt.empty()) {
    // A time that does not parse leaves capturedAt unset and does not fail the call, since the log
    // itself can still be read.
    if (auto parsed = parseRFC3339(capturedAt)) stream.capturedAt = *parsed;
  }
  return stream;
}

std::string logPath(std::string_view collection, std::string_view name, const QueryValues &query) {
  return withQuery(itemPath(collection, name) + "/logs", query);
}

} // namespace

QueryValues PodLogOptions::query() const {
  QueryValues query;
  if (follow) query["follow"] = {"true"};
  if (tail > 0) setDecimal(query, "tail", tail);
  setIfNotEmpty(query, "container", container);
  if (previous) query["previous"] = {"true"};
  if (since > Duration::zero()) query["since"] = {formatDuration(since)};
  if (sinceTime) query["sinceTime"] = {formatRFC3339Nano(inUTC(sinceTime->time))};
  if (limitBytes > 0) setDecimal(query, "limitBytes", limitBytes);
  if (timestamps) query["timestamps"] = {"true"};
  if (store) query["source"] = {"store"};
  setIfNotEmpty(query, "search", search);
  if (before > 0) setDecimal(query, "before", before);
  if (after > 0) setDecimal(query, "after", after);
  return query;
}

QueryValues PlacementLogOptions::query() const {
  // The base is named so that this does not call itself. query() is not virtual, so a caller
  // holding a PodLogOptions reference gets the query without replica.
  QueryValues query = PodLogOptions::query();
  // Tests presence, not value: replica 0 is sent as replica=0, unlike tail, where 0 means unset.
  if (replica) setDecimal(query, "replica", *replica);
  return query;
}

LogStream::LogStream(std::unique_ptr<http::StreamedResponse> body) : body_(std::move(body)) {}
// The special members are defined here, where StreamedResponse is a complete type; the header only
// declares it, and unique_ptr needs the full type to destroy the body.
LogStream::LogStream(LogStream &&) noexcept = default;
LogStream &LogStream::operator=(LogStream &&) noexcept = default;
LogStream::~LogStream() = default;

Result<std::size_t> LogStream::read(char *buf, std::size_t n) {
  // An error and not 0, because 0 means the log has ended.
  if (!body_) return fail("http: read on closed response body");
  return body_->read(buf, n);
}

void LogStream::close() {
  body_.reset();
}

std::unique_ptr<http::StreamedResponse> LogStream::releaseBody() {
  return std::move(body_);
}

Result<LogStream> Client::StreamPodLogs(const Context &ctx, std::string_view pod,
                                        const PodLogOptions &options) const {
  return streamLog(*this, ctx, logPath("/v1/pods", pod, options.query()));
}

Result<LogStream> Client::StreamPlacementLogs(const Context &ctx, std::string_view name,
                                              const PlacementLogOptions &options) const {
  return streamLog(*this, ctx, logPath("/v1/model-placements", name, options.query()));
}

Result<LogStream> Client::StreamTrainingLog(const Context &ctx, std::string_view name,
                                            const PodLogOptions &options) const {
  return streamLog(*this, ctx, logPath("/v1/training-jobs", name, options.query()));
}

Result<std::unique_ptr<http::StreamedResponse>>
Client::StreamTrainingLogs(const Context &ctx, std::string_view name, bool follow,
                           std::int64_t tail) const {
  PodLogOptions options;
  options.follow = follow;
  options.tail = tail;
  VANTOR_TRY_ASSIGN(LogStream stream, StreamTrainingLog(ctx, name, options));
  // Only the body goes out; source, window and the other header fields are dropped with the local
  // stream.
  return stream.releaseBody();
}

} // namespace vantor::client
