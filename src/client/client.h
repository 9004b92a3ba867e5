// The API client: one request pipeline (retries, idempotency keys, error mapping, version
// header, debug log) that every endpoint method goes through.
#pragma once

#include "apitypes/fields.h"
#include "base/context.h"
#include "base/error.h"
#include "base/timefmt.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::http {
class StreamedResponse;
} // namespace vantor::http

namespace vantor::client {

struct ErrorDetail {
  std::string field;
  std::string reason;
  std::string message;
};
VANTOR_FIELDS(ErrorDetail, (field, "field", kOmitEmpty), (reason, "reason", kOmitEmpty),
              (message, "message", kOmitEmpty))

struct NoCapacity {
  std::string flavor;
  std::int32_t replicas = 0;
  std::string reason;
  std::optional<Timestamp> nextStart;
  std::string slotsPath;
};
VANTOR_FIELDS(NoCapacity, (flavor, "flavor", kAlways), (replicas, "replicas", kAlways),
              (reason, "reason", kOmitEmpty), (nextStart, "nextStart", kOmitEmpty),
              (slotsPath, "slotsPath", kOmitEmpty))

// The payload of every error for a reply with status 400 or higher. Its message is
// "%s (HTTP %d)" (message, status) or "HTTP %d". Its field list is the JSON body of an error
// reply (the status is not part of it).
struct ApiError {
  int statusCode = 0;
  std::string message;
  std::string code;
  std::string requestId;
  std::vector<ErrorDetail> details;
  std::optional<NoCapacity> noCapacity;

  std::string text() const;
  Error toError() const;
};
VANTOR_FIELDS(ApiError, (message, "error", kAlways), (code, "code", kOmitEmpty),
              (requestId, "requestId", kOmitEmpty), (details, "details", kOmitEmpty),
              (noCapacity, "noCapacity", kOmitEmpty))

// The ApiError an error is or wraps, or null.
const ApiError *asError(const Error &e);
// Its status, or 0.
int statusCode(const Error &e);
bool isNotFound(const Error &e);

// A call context that carries `key` as the idempotency key of the creates made with it.
Context withIdempotencyKey(const Context &ctx, std::string key);
// The key the context carries, or the empty string.
std::string idempotencyKeyFrom(const Context &ctx);
// 16 random bytes from the system's secure source as 32 lower-case hex digits.
std::string newIdempotencyKey();

// True for POSTs that create: "/v1/<collection>" (lower-case letters and hyphens) or
// "/v1/models/import", compared without the query.
bool isCreatePath(std::string_view path);
// The wait before attempt i (i >= 1): 500 ms doubled i-1 times, at most 8 s.
std::chrono::milliseconds retryDelay(int attempt);

struct VersionInfo {
  std::string version;
  std::string apiVersion;
};
VANTOR_FIELDS(VersionInfo, (version, "version", kAlways), (apiVersion, "apiVersion", kAlways))

// Receives the server's version header; may be called from any thread.
using VersionCallback = std::function<void(const std::string &)>;

// Options applied by `New` in the order given.
struct Options {
  int retries = 0;               // WithRetries(n): set when n > 0
  std::ostream *debug = nullptr; // WithDebugLog(w)
  bool autoIdempotency = false;  // WithAutoIdempotency
  VersionCallback onVersion;     // OnServerVersion
};
using Option = std::function<void(Options &)>;
Option WithRetries(int n);
// Lines are written whole under a lock, so one writer may serve several clients and threads.
Option WithDebugLog(std::ostream &w);
Option WithAutoIdempotency();
Option OnServerVersion(VersionCallback callback);

class Client;
using ClientPtr = std::shared_ptr<const Client>;

// Builds a client for `server` ("no server configured - run 'vantor login' or pass --server",
// "invalid server URL %q").
Result<ClientPtr> New(std::string_view server, std::string token,
                      const std::vector<Option> &options = {});

class Client {
public:
  // Immutable after New; safe to share between threads.
  std::string Server() const;
  // A copy of this client that reports server versions to `callback`.
  ClientPtr OnServerVersion(VersionCallback callback) const;

  Result<VersionInfo> Version(const Context &ctx) const;

  // The request pipeline. `body` is JSON to send (none: no body); `target` receives the decoded
  // reply when given and the body is not empty.
  Status doRequest(const Context &ctx, std::string_view method, std::string_view path,
                   const nlohmann::ordered_json *body, nlohmann::ordered_json *target) const;

  // An open GET reply with no total time limit (a followed log stream); error replies become
  // ApiError after reading at most 1 MiB of their body.
  Result<std::unique_ptr<http::StreamedResponse>> streamGet(const Context &ctx,
                                                            std::string_view path) const;

  // Implementation detail of New.
  struct Private;
  explicit Client(std::shared_ptr<const Private> p);

private:
  std::shared_ptr<const Private> p_;
};

} // namespace vantor::client
