// A minimal S3 client: path-style addressing, AWS Signature Version 4, ListObjectsV2, uploads
// streamed from disk (in one request or as the steps of a multipart upload), and deletes. It
// holds no connection state; every call stands alone and none is retried.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "s3sync/digest.h"
#include "s3sync/list_page.h"
#include "s3sync/multipart_xml.h"
#include "s3sync/sigv4.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantor::http {
struct FileBody;
struct Response;
} // namespace vantor::http

namespace vantor::s3sync {

// The payload hash of a request without a body: SHA-256 of the empty input.
inline constexpr const char *kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// The payload hash of an upload, whose body is not hashed.
inline constexpr const char *kUnsignedPayload = "UNSIGNED-PAYLOAD";

// The payload of a request's error: the HTTP status of the reply, or 0 when none arrived (a
// network error). Lets a caller tell what is worth another attempt.
struct RequestFailure {
  int status = 0;
};

class Client {
public:
  std::string endpoint; // scheme, host and optional port; one trailing "/" is ignored
  std::string bucket;
  std::string region; // signing region; empty means "us-east-1"
  std::string accessKey;
  std::string secretKey;
  // The overall time limit of one request (connect, send, receive); none means 600 seconds.
  std::optional<std::chrono::milliseconds> timeLimit;
  // The signing clock; empty means the system clock.
  std::function<std::chrono::system_clock::time_point()> now;

  // Every object under `prefix` (the whole bucket when empty), read in pages of 1000 keys, in
  // the server's order. Errors: the transport's; "list: HTTP %d: %s" with the start of the reply
  // body; "list: <XML reason>"; "list: ENDPOINT sent a reply larger than 16 MiB"; "list: ENDPOINT
  // <reason>" for a listing that would not end (see ListContinuation).
  Result<std::vector<Object>> List(const Context &ctx, const std::string &prefix) const;

  // Uploads the file's content under `key` in one request, streamed from disk. The body carries
  // its Content-MD5 (`md5` when the caller has it, else read from the file first), so a server
  // refuses a body damaged on the way; an ETag that is an MD5 other than the file's fails the
  // upload too. Errors: open, stat and read errors of the file; the transport's; "put KEY: HTTP
  // %d: %s" (for BadDigest "put KEY: the body that arrived does not match its
  // Content-MD5 (...): HTTP 400: ..."); "put KEY: the server stored MD5 <hex>, the file has <hex>";
  // an empty key is refused.
  Status PutFile(const Context &ctx, const std::string &key, const std::string &path,
                 const std::optional<Md5> &md5 = std::nullopt) const;

  // The steps of a multipart upload of `key`. Create answers the upload ID; UploadPart sends
  // `length` bytes of the file from `offset` as part `number` with its Content-MD5 (read from
  // the file before it is sent) and answers its ETag; Complete
  // joins the parts; Abort discards the upload and its parts (one already gone is no error).
  // Errors: "<step> KEY: HTTP %d: %s", the transport's, the file's.
  Result<std::string> CreateMultipartUpload(const Context &ctx, const std::string &key) const;
  Result<std::string> UploadPart(const Context &ctx, const std::string &key,
                                 const std::string &uploadId, std::uint64_t number,
                                 const std::string &path, std::uint64_t offset,
                                 std::uint64_t length) const;
  Status CompleteMultipartUpload(const Context &ctx, const std::string &key,
                                 const std::string &uploadId,
                                 const std::vector<CompletedPart> &parts) const;
  Status AbortMultipartUpload(const Context &ctx, const std::string &key,
                              const std::string &uploadId) const;

  // Deletes `key`; an object that is already gone (404) is no error. Error: "delete %s: HTTP %d";
  // an empty key (which would name the bucket) is refused without a request.
  Status Delete(const Context &ctx, const std::string &key) const;

  // One request as it is sent: its URL and the header fields of the signature.
  struct SignedRequest {
    std::string url;
    std::string host;
    std::string amzDate;
    std::string payloadHash;
    std::string authorization;
  };
  // Builds and signs a request on the bucket (and `key` when not empty) at the client's clock.
  Result<SignedRequest> sign(std::string_view method, const std::string &key,
                             const QueryParameters &query, std::string_view payloadHash) const;

private:
  // The endpoint as errors name it: quoted, its password hidden.
  std::string shownEndpoint() const;

  struct Call {
    std::string method;
    std::string key;
    QueryParameters query;
    std::string payloadHash = kEmptyPayloadHash;
    std::size_t bodyLimit = SIZE_MAX;
    std::optional<std::string> body = std::nullopt; // sent with `payloadHash` as its SHA-256
    std::optional<Md5> contentMd5 = std::nullopt;   // of the body, sent as Content-MD5
  };
  // Signs and sends `call`, with `upload` as its body when given. A transport error carries
  // RequestFailure{0}.
  Result<http::Response> send(const Context &ctx, const Call &call,
                              const http::FileBody *upload = nullptr) const;
};

} // namespace vantor::s3sync
