/*
 * Turns S3 operations into signed HTTP requests and judges their replies. An operation fills a
 * Call and hands it to send(), which has sign() compute the URL and signature fields, copies them
 * into the request and runs the exchange. A reply of whatever status comes back from send() as a
 * success, so the operation itself has to check the status before it trusts the body. Uploads hash
 * the file range first and then stream the same range from the open descriptor. The methods are
 * const and change no member; the state of a listing lives in locals of List().
 */
#include "s3sync/client.h"

#include "base/text.h"
#include "http/transport.h"
#include "http/upload.h"
#include "http/url.h"
#include "s3sync/digest.h"
#include "s3sync/local_file.h"

#include <fmt/format.h>

namespace vantor::s3sync {

namespace {

constexpr std::chrono::seconds kDefaultTimeLimit{600};
constexpr const char *kDefaultRegion = "us-east-1";
// Text, because query values are strings. S3 itself returns no more than 1000 keys per page, so a
// larger number would not save requests.
constexpr const char *kMaxKeys = "1000";
// An error names at most this much of the reply body.
constexpr std::size_t kErrorBodyBytes = 300;
// A page of 1000 keys is far smaller; a longer reply is refused, not read on.
constexpr std::size_t kListBodyLimit = 16 << 20; // 16 MiB

// "<operation>: HTTP <status>: <start of the body>"; a refused digest is named as such.
Error statusError(std::string_view operation, const http::Response &reply) {
  // The cut comes before the search, so BadDigest is recognised only when its element lies within
  // the first 300 bytes. substr accepts a shorter or empty body.
  const std::string_view body = std::string_view(reply.body).substr(0, kErrorBodyBytes);
  const bool badDigest = body.find("<Code>BadDigest</Code>") != std::string_view::npos;
  return Error::withPayload(fmt::format("{}: {}HTTP {}: {}", operation,
                                        badDigest ? "the body that arrived does not match its "
                                                    "Content-MD5 (damaged on the way, or the file "
                                                    "changed while it was sent): "
                                                  : "",
                                        reply.status, text::trimSpace(body)),
                            RequestFailure{reply.status});
}

// The ETag of a reply when it is a plain MD5 (32 hexadecimal digits, quoted or not); other
// forms (a multipart upload's, an encrypted object's) say nothing about the body.
std::optional<std::string> etagMd5(const http::Response &reply) {
  // Lowercased because the result is compared with Md5::hex(), which is lowercase.
  std::string etag = text::toLower(reply.headers.get("ETag"));
  // 34 is 32 digits plus two quotes. A multipart ETag such as 32 digits followed by "-3" keeps a
  // wrong length here, quoted or not, and is turned away below.
  if (etag.size() == 34 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, 32);
  if (etag.size() != 32 || etag.find_first_not_of("0123456789abcdef") != std::string::npos)
    return std::nullopt;
  return etag;
}

// The Host field as signed: the endpoint's host, with the port when it names one.
Result<std::string> hostOf(const std::string &url) {
  // The error quotes the URL as it was passed in, unlike shownEndpoint(), which redacts it first.
  auto parts = http::parseUrl(url);
  if (!parts) return failf("datastore endpoint {}: {}", text::quote(url), parts.error());
  // An endpoint that names port 9000 gives "host:9000", one without a port just "host".
  if (parts->port.empty()) return parts->host;
  return parts->host + ":" + parts->port;
}

} // namespace

// Path and query text are each built once and used for both the URL and the signature. The server
// recomputes the signature from what it receives, so any difference between the two would get the
// request refused.
Result<Client::SignedRequest> Client::sign(std::string_view method, const std::string &key,
                                           const QueryParameters &query,
                                           std::string_view payloadHash) const {
  // Path-style addressing: bucket "data" and key "a.txt" give "/data/a.txt". An empty key leaves
  // "/data", the bucket itself, which is what List() asks for.
  std::string path = "/" + s3Encode(bucket, true);
  if (!key.empty()) path += "/" + s3Encode(key, true);
  const std::string queryText = canonicalQuery(query);

  SignedRequest request;
  std::string_view base = endpoint;
  // The path starts with its own slash, so a trailing one on the endpoint would double it. Only
  // one is removed.
  if (text::hasSuffix(base, "/")) base.remove_suffix(1);
  request.url = std::string(base) + path;
  if (!queryText.empty()) request.url += "?" + queryText;
  VANTOR_TRY_ASSIGN(request.host, hostOf(std::string(base)));
  // The clock is read once per request. The same text becomes the X-Amz-Date field, the signed
  // field and the date of the scope, which have to agree.
  request.amzDate = amzDate(now ? now() : std::chrono::system_clock::now());
  request.payloadHash = std::string(payloadHash);

  // These three fields, in lowercase and alphabetical order as Signature Version 4 lists them, are
  // what the signature covers. send() must transmit them with exactly these values. The payload
  // hash appears twice because it is both a field and the last element of the canonical request.
  const CanonicalInput input{
      std::string(method),
      path,
      queryText,
      {{"host", request.host},
       {"x-amz-content-sha256", request.payloadHash},
       {"x-amz-date", request.amzDate}},
      request.payloadHash,
  };
  const SigningScope scope{request.amzDate, region.empty() ? kDefaultRegion : region, "s3"};
  request.authorization = signV4(input, Credentials{accessKey, secretKey}, scope).authorization;
  return request;
}

// An endpoint that cannot be parsed fails in sign(), before anything is sent and without the
// RequestFailure payload that a failed exchange gets below.
Result<http::Response> Client::send(const Context &ctx, const Call &call,
                                    const http::FileBody *upload) const {
  VANTOR_TRY_ASSIGN(SignedRequest signedRequest,
                    sign(call.method, call.key, call.query, call.payloadHash));
  http::Request request;
  request.method = call.method;
  request.url = signedRequest.url;
  // Sent exactly as signed (libcurl would drop a default port from its own Host field).
  request.headers.set("Host", signedRequest.host);
  request.headers.set("X-Amz-Date", signedRequest.amzDate);
  request.headers.set("X-Amz-Content-Sha256", signedRequest.payloadHash);
  request.headers.set("Authorization", signedRequest.authorization);
  request.timeLimit = timeLimit.value_or(kDefaultTimeLimit);
  if (call.contentMd5) request.headers.set("Content-MD5", call.contentMd5->base64());
  // The cap is passed on to the transport; the Call's default, SIZE_MAX, amounts to none.
  request.bodyLimit = call.bodyLimit;
  request.body = call.body;
  // With a file given, the body is streamed from it; otherwise `body` is sent, or nothing when
  // that is unset.
  auto reply =
      upload != nullptr ? http::exchangeFile(ctx, request, *upload) : http::exchange(ctx, request);
  if (!reply) {
    const Error &cause = reply.error();
    // Status 0 tells the caller that no HTTP reply arrived, while the original error stays wrapped
    // as the cause.
    return fail(Error::wrapWithPayload(cause.message(), cause, RequestFailure{0}));
  }
  return reply;
}

// Pages are fetched until one yields no further token: 2500 keys in full pages take three
// requests, the last two carrying a token. Any failure drops the objects gathered so far, so a
// caller cannot mistake part of a listing for the whole.
Result<std::vector<Object>> Client::List(const Context &ctx, const std::string &prefix) const {
  std::vector<Object> objects;
  // Remembers the tokens of this one listing, so it must be created outside the loop.
  ListContinuation continuation;
  std::optional<std::string> token;
  do {
    // The empty key addresses the bucket; list-type 2 selects ListObjectsV2, the form that pages
    // by continuation token.
    Call call{"GET", "", {{"list-type", {"2"}}, {"max-keys", {kMaxKeys}}}};
    // The query is rebuilt for each page, and the prefix has to go with every one, not just the
    // first.
    if (!prefix.empty()) call.query["prefix"] = {prefix};
    if (token) call.query["continuation-token"] = {*token};
    // One byte above the limit, so that the size check below can tell a reply of exactly 16 MiB,
    // which is accepted, from a longer one.
    call.bodyLimit = kListBodyLimit + 1;
    VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call));
    if (reply.status != 200) return fail(statusError("list", reply));
    if (reply.body.size() > kListBodyLimit) {
      return failf("list: {} sent a reply larger than {} MiB", shownEndpoint(),
                   kListBodyLimit >> 20);
    }
    auto page = parseListPage(reply.body);
    if (!page) return fail(Error::wrap(fmt::format("list: {}", page.error()), page.error()));
    // Moving the objects out leaves the page's truncation flag and token intact, which next()
    // still reads.
    objects.insert(objects.end(), std::make_move_iterator(page->objects.begin()),
                   std::make_move_iterator(page->objects.end()));
    auto next = continuation.next(*page);
    if (!next) return failf("list: {} {}", shownEndpoint(), next.error());
    token = std::move(*next);
  } while (token);
  return objects;
}

std::string Client::shownEndpoint() const {
  return text::quote(http::redactUrl(endpoint));
}

// Size and digest are settled before the request starts, and both describe the bytes from offset 0
// up to that size.
Status Client::PutFile(const Context &ctx, const std::string &key, const std::string &path,
                       const std::optional<Md5> &md5) const {
  if (key.empty()) return fail("put: the object key is empty");
  VANTOR_TRY_ASSIGN(LocalFile file, LocalFile::open(path));
  VANTOR_TRY_ASSIGN(std::uint64_t size, file.size());
  Call call{"PUT", key, {}, kUnsignedPayload, kErrorBodyBytes};
  // A digest given by the caller saves reading the file twice. It is used unchecked, so it has to
  // belong to the current content.
  if (md5) {
    call.contentMd5 = md5;
  } else {
    // md5Range() does not move the file's offset, so the upload still starts at the first byte.
    VANTOR_TRY_ASSIGN(call.contentMd5, md5Range(file, 0, size));
  }
  const http::FileBody body{file.descriptor(), size};
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call, &body));
  if (reply.status != 200) return fail(statusError("put " + key, reply));
  // Also catches a server that ignores Content-MD5 and stores what arrived.
  if (auto stored = etagMd5(reply); stored && *stored != call.contentMd5->hex()) {
    return failf("put {}: the server stored MD5 {}, the file has {}", key, *stored,
                 call.contentMd5->hex());
  }
  return {};
}

// Sends a POST without a body, signed with the hash of empty input. The ID in the reply is needed
// by each later step of the upload.
Result<std::string> Client::CreateMultipartUpload(const Context &ctx,
                                                  const std::string &key) const {
  if (key.empty()) return fail("create multipart upload: the object key is empty");
  Call call{"POST", key, {{"uploads", {""}}}};
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call));
  if (reply.status != 200) return fail(statusError("create multipart upload " + key, reply));
  auto id = parseUploadId(reply.body);
  if (!id) return failf("create multipart upload {}: {}", key, id.error());
  return id;
}

// Each call opens the file anew, so its offset is not shared with other parts. With 8 MiB parts,
// number 3 has offset 16777216 and length 8388608.
Result<std::string> Client::UploadPart(const Context &ctx, const std::string &key,
                                       const std::string &uploadId, std::uint64_t number,
                                       const std::string &path, std::uint64_t offset,
                                       std::uint64_t length) const {
  VANTOR_TRY_ASSIGN(LocalFile file, LocalFile::open(path));
  Call call{"PUT",
            key,
            {{"partNumber", {std::to_string(number)}}, {"uploadId", {uploadId}}},
            kUnsignedPayload,
            kErrorBodyBytes};
  VANTOR_TRY_ASSIGN(call.contentMd5, md5Range(file, offset, length));
  // Hashing left the offset at the start of the file, and the body is read from the current
  // position; without this step every part would send the file's first bytes.
  VANTOR_TRY(file.seek(offset));
  const http::FileBody body{file.descriptor(), length};
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call, &body));
  const std::string operation = fmt::format("upload part {} of {}", number, key);
  if (reply.status != 200) return fail(statusError(operation, reply));
  std::string etag = reply.headers.get("ETag");
  // Completing the upload needs the ETag of each part, so a part without one counts as failed. The
  // value is returned as received, quotes included.
  if (etag.empty()) return failf("{}: the reply has no ETag", operation);
  return etag;
}

Status Client::CompleteMultipartUpload(const Context &ctx, const std::string &key,
                                       const std::string &uploadId,
                                       const std::vector<CompletedPart> &parts) const {
  Call call{"POST", key, {{"uploadId", {uploadId}}}};
  call.body = completeUploadBody(parts);
  // This body is small and in memory, so it is hashed and covered by the signature, unlike the
  // file uploads. The hash must be taken after the body is final.
  call.payloadHash = sha256Hex(*call.body);
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call));
  if (reply.status != 200) return fail(statusError("complete multipart upload " + key, reply));
  // S3 can answer 200 and still report a failure in the body, because it may send the status
  // before the parts are joined. The status alone therefore proves nothing here.
  if (Status done = checkCompleteReply(reply.body); !done) {
    return failf("complete multipart upload {}: {}", key, done.error());
  }
  return {};
}

Status Client::AbortMultipartUpload(const Context &ctx, const std::string &key,
                                    const std::string &uploadId) const {
  Call call{"DELETE", key, {{"uploadId", {uploadId}}}, kEmptyPayloadHash, kErrorBodyBytes};
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call));
  // 404 means the upload is already gone, which is the state wanted, so aborting twice succeeds.
  if (reply.status == 200 || reply.status == 204 || reply.status == 404) return {};
  return fail(statusError("abort multipart upload " + key, reply));
}

Status Client::Delete(const Context &ctx, const std::string &key) const {
  // Without a key the request would address the bucket itself (DeleteBucket).
  if (key.empty()) return fail("delete: the object key is empty");
  Call call{"DELETE", key, {}, kEmptyPayloadHash, kErrorBodyBytes};
  VANTOR_TRY_ASSIGN(http::Response reply, send(ctx, call));
  // S3 normally answers 204 to a delete; 200 is accepted as well, and 404 makes a repeated delete
  // succeed.
  if (reply.status == 200 || reply.status == 204 || reply.status == 404) return {};
  return failf("delete {}: HTTP {}", key, reply.status);
}

} // namespace vantor::s3sync
