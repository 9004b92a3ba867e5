// The S3 client against a loopback HTTP server: what it sends, how it signs, how it reads
// listings and which replies are errors.
#include "s3sync/client.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace vantor::s3sync {
namespace {

using testing::Reply;
using testing::TestHttpServer;

// Serves as the client's clock. The signing date and the derived key depend on the time, so the
// fixed signatures below hold only for this instant, written as 20250301T080000Z.
std::chrono::system_clock::time_point march1st8am() {
  using namespace std::chrono;
  return sys_days(year(2025) / March / 1) + hours(8);
}

// Region is left at its default, which the first signing test sees as us-east-1 in the credential
// scope. Changing the bucket, either key or the clock here invalidates the literal signatures.
Client clientFor(const std::string &endpoint) {
  Client client;
  client.endpoint = endpoint;
  client.bucket = "training-data";
  client.accessKey = "AKIAVANTORTEST";
  client.secretKey = "vantor/secret+key/EXAMPLE";
  client.now = march1st8am;
  return client;
}

// Owns a fresh directory for one test and removes it with its contents on scope exit, also when an
// ASSERT returns early.
class TempDir {
public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/s3sync-client-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string &name, const std::string &content) const {
    std::string path = path_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// Builds one listing page. The truncated flag and the token are independent, so a test can build a
// page that claims to continue but names no token; an empty token leaves the element out. Contents
// go in as raw XML.
std::string listXml(const std::string &contents, bool truncated, const std::string &token) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
         "<Name>training-data</Name><IsTruncated>" +
         std::string(truncated ? "true" : "false") + "</IsTruncated>" +
         (token.empty() ? "" : "<NextContinuationToken>" + token + "</NextContinuationToken>") +
         contents + "</ListBucketResult>";
}

// The ETag is wrapped in &quot; entities, so the client has to decode the XML first and then strip
// the quotes. The key is not escaped, so callers must pass text that is valid inside an element.
std::string contentsXml(const std::string &key, int size, const std::string &etag) {
  return "<Contents><Key>" + key + "</Key><Size>" + std::to_string(size) + "</Size><ETag>&quot;" +
         etag + "&quot;</ETag></Contents>";
}

// Signatures for fixed inputs, computed independently with botocore's S3 signer.
TEST(S3Client, SignsPathStyleRequestsLikeAwsSigners) {
  // The trailing slash on the endpoint must not double up: the signed URL has a single slash
  // before the bucket.
  Client client = clientFor("http://127.0.0.1:9000/");
  // In a path, slashes between key segments stay as they are, while ä becomes its UTF-8 bytes
  // %C3%A4, the space %20 and the plus %2B.
  auto put = client.sign("PUT", "näme with space/x+y.bin", {}, kUnsignedPayload);
  ASSERT_TRUE(put) << put.error().message();
  EXPECT_EQ(put->url, "http://127.0.0.1:9000/training-data/n%C3%A4me%20with%20space/x%2By.bin");
  EXPECT_EQ(put->host, "127.0.0.1:9000");
  EXPECT_EQ(put->amzDate, "20250301T080000Z");
  EXPECT_EQ(put->authorization,
            "AWS4-HMAC-SHA256 Credential=AKIAVANTORTEST/20250301/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
            "Signature=84510d6e500190f99a447a36f24868fd4bab2f884dbc2978a716c09649ef616c");

  client.region = "eu-central-1";
  // The parameters are given out of order on purpose for the check: Signature Version 4 signs the
  // query sorted by name, so continuation-token must come first in the URL. In query values,
  // unlike in paths, a slash is encoded too, as %2F. The empty key leaves the bucket path without
  // a trailing slash.
  auto list = client.sign("GET", "",
                          {{"list-type", {"2"}},
                           {"max-keys", {"1000"}},
                           {"prefix", {"datasets/ä b/"}},
                           {"continuation-token", {"1/abc=="}}},
                          kEmptyPayloadHash);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->url, "http://127.0.0.1:9000/training-data?continuation-token=1%2Fabc%3D%3D&"
                       "list-type=2&max-keys=1000&prefix=datasets%2F%C3%A4%20b%2F");
  EXPECT_EQ(list->authorization,
            "AWS4-HMAC-SHA256 Credential=AKIAVANTORTEST/20250301/eu-central-1/s3/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
            "Signature=8c5888836863767e75eb00ac8b401d64605cd6e471ff4e45dd5f91e2ae6d5499");
}

TEST(S3Client, SendsTheSignedFieldsAndSignsAlikeWithinOneSecond) {
  TestHttpServer server;
  server.setFallback(Reply{204});
  const Client client = clientFor(server.url());
  ASSERT_TRUE(client.Delete(Context(), "a b"));
  ASSERT_TRUE(client.Delete(Context(), "a b"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto &first = requests[0];
  EXPECT_EQ(first.method, "DELETE");
  EXPECT_EQ(first.target, "/training-data/a%20b");
  // The port belongs to the signed host value, so the header sent must carry it as well.
  EXPECT_EQ(first.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(first.header("X-Amz-Date"), "20250301T080000Z");
  EXPECT_EQ(first.header("X-Amz-Content-Sha256"), kEmptyPayloadHash);
  ASSERT_TRUE(first.header("Authorization"));
  // The clock stands still, so two identical requests must give identical signatures; anything
  // random or left over from the first call would show here.
  EXPECT_EQ(first.header("Authorization"), requests[1].header("Authorization"));
}

TEST(S3Client, ListReadsEveryPageAndUnquotesETags) {
  TestHttpServer server;
  // Replies are served in the order queued. The first page is truncated and names next/1, so the
  // client must ask again; the second ends the listing.
  server.enqueue(Reply{200, {}, listXml(contentsXml("d/a", 3, "aaa"), true, "next/1")});
  server.enqueue(Reply{200, {}, listXml(contentsXml("d/b c", 5, "bbb-2"), false, "")});
  auto objects = clientFor(server.url()).List(Context(), "d/");
  ASSERT_TRUE(objects) << objects.error().message();
  EXPECT_EQ(*objects, (std::vector<Object>{{"d/a", 3, "aaa"}, {"d/b c", 5, "bbb-2"}}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/training-data?list-type=2&max-keys=1000&prefix=d%2F");
  // The second request repeats the prefix and adds the token with its slash encoded. Without the
  // prefix the later page would not belong to the same listing.
  EXPECT_EQ(requests[1].target,
            "/training-data?continuation-token=next%2F1&list-type=2&max-keys=1000&prefix=d%2F");
}

TEST(S3Client, ListOfTheWholeBucketSendsNoPrefix) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, listXml("", false, "")});
  auto objects = clientFor(server.url()).List(Context(), "");
  ASSERT_TRUE(objects);
  EXPECT_TRUE(objects->empty());
  ASSERT_EQ(server.requestCount(), 1u);
  // An empty prefix is left out altogether and not sent as "prefix=".
  EXPECT_EQ(server.requests()[0].target, "/training-data?list-type=2&max-keys=1000");
}

// Replies that would keep a listing going for ever, or fill memory, end it with an error that
// names the endpoint.
TEST(S3Client, ListRefusesEndlessAndOversizedListings) {
  const std::string page = contentsXml("a", 1, "e");
  struct Case {
    std::string what;
    std::vector<Reply> replies;
    std::string reason;
  };
  // The sequence t1, t2, t1 shows that comparing with the previous token alone is not enough: all
  // tokens seen in this listing have to be remembered. The last case holds 16777217 spaces, which
  // passes the 16 MiB limit even before the XML around them is counted.
  const std::vector<Case> cases = {
      {"truncated without a token",
       {Reply{200, {}, listXml(page, true, "")}},
       "says the listing goes on but gives no continuation token"},
      {"the same token again",
       {Reply{200, {}, listXml(page, true, "t1")}, Reply{200, {}, listXml(page, true, "t1")}},
       "repeats a continuation token - the listing would never end"},
      {"an earlier token again",
       {Reply{200, {}, listXml(page, true, "t1")}, Reply{200, {}, listXml(page, true, "t2")},
        Reply{200, {}, listXml(page, true, "t1")}},
       "repeats a continuation token - the listing would never end"},
      {"a reply over 16 MiB",
       {Reply{200, {}, listXml(std::string((16 << 20) + 1, ' '), false, "")}},
       "sent a reply larger than 16 MiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestHttpServer server;
    for (const Reply &reply : c.replies)
      server.enqueue(reply);
    Client client = clientFor(server.url());
    // Puts a user and password into the endpoint, because the error quotes it: the password must
    // appear as xxxxx and the rest unchanged.
    client.endpoint = "http://key:secret@" + server.url().substr(std::string("http://").size());
    auto objects = client.List(Context(), "");
    ASSERT_FALSE(objects);
    const std::string shown =
        "\"http://key:xxxxx@" + server.url().substr(std::string("http://").size()) + "\"";
    EXPECT_EQ(objects.error().message(), "list: " + shown + " " + c.reason);
    // The listing stops at the reply that shows the problem, with no further request after it.
    EXPECT_EQ(server.requestCount(), c.replies.size());
  }
}

TEST(S3Client, ListFailures) {
  // Starts with three whitespace characters and is longer than 300 bytes. The expected text is
  // substr(3, 297), so the cut at 300 bytes counts the leading whitespace, which is then trimmed:
  // 300 - 3 = 297.
  const std::string denied =
      "\n  <?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>" +
      std::string(400, 'x') + "</Message></Error>";
  struct Case {
    Reply reply;
    std::string message;
  };
  const Case cases[] = {
      {Reply{403, {}, denied}, "list: HTTP 403: " + denied.substr(3, 297)},
      {Reply{500, {}, "  \n"}, "list: HTTP 500: "},
      {Reply{200, {}, "<ListBucketResult><Contents>"}, "list: Start-end tags mismatch"},
      {Reply{200, {}, listXml("<Contents><Key>k</Key><Size>many</Size></Contents>", false, "")},
       "list: Size \"many\" is not a whole number"},
  };
  for (const Case &c : cases) {
    TestHttpServer server;
    server.enqueue(c.reply);
    auto objects = clientFor(server.url()).List(Context(), "");
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error().message(), c.message);
    // One request even for the 500: List reports a failure without trying again.
    EXPECT_EQ(server.requestCount(), 1u);
  }
}

TEST(S3Client, PutFileStreamsTheFileUnsigned) {
  TempDir dir;
  // The content is 3145735 bytes, not a round block size, and its pattern repeats every 251 bytes.
  // As 251 does not divide a power of two, a block that is dropped, repeated or swapped changes
  // the comparison.
  std::string content(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 31 % 251);
  const std::string path = dir.write("big.bin", content);
  TestHttpServer server;
  server.setFallback(Reply{200, {{"ETag", "\"x\""}}, ""});
  ASSERT_TRUE(clientFor(server.url()).PutFile(Context(), "models/big one.bin", path));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/training-data/models/big%20one.bin");
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(content.size()));
  // The marker takes the place of a body hash, so the file need not be read once for hashing
  // before it is sent.
  EXPECT_EQ(requests[0].header("X-Amz-Content-Sha256"), "UNSIGNED-PAYLOAD");
  // With "Expect: 100-continue" a sender may wait for an interim reply before it sends the body,
  // so the header must be absent.
  EXPECT_FALSE(requests[0].hasHeader("Expect"));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(requests[0].body == content);
}

TEST(S3Client, PutFileFailures) {
  TempDir dir;
  const std::string path = dir.write("f.txt", "data");
  TestHttpServer server;
  server.setFallback(Reply{507, {}, " <Error><Code>EntityTooLarge</Code></Error>\n"});
  const Client client = clientFor(server.url());

  Status put = client.PutFile(Context(), "k/f.txt", path);
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().message(),
            "put k/f.txt: HTTP 507: <Error><Code>EntityTooLarge</Code></Error>");

  // The file is opened before anything is sent, so the request count below stays at the one from
  // the first upload.
  Status missing = client.PutFile(Context(), "k/none", dir.path() + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir.path() + "/none: No such file or directory");
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(S3Client, CancellingAbortsARunningUpload) {
  TempDir dir;
  const std::string path = dir.write("f.txt", "data");
  TestHttpServer server;
  // The reply is held for 10 seconds, the cancel comes after about 100 ms and the test allows 5
  // seconds. Finishing in time therefore means that the cancel ended the wait, not the reply.
  server.setFallback(Reply{200, {}, "", std::chrono::seconds(10)});
  const Context ctx = Context().withCancel();
  // Declared after ctx, so it is destroyed first; the jthread joins in its destructor and the
  // captured reference stays valid, even if an ASSERT leaves the test early.
  std::jthread canceller([&ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx.cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  Status put = clientFor(server.url()).PutFile(ctx, "f.txt", path);
  ASSERT_FALSE(put);
  EXPECT_TRUE(errors::is(put.error(), Context::canceledError())) << put.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(S3Client, DeleteAcceptsGoneObjects) {
  struct Case {
    int status;
    std::string message; // empty: success
  };
  // A 404 counts as success because the object is gone either way, which makes repeating a delete
  // harmless. Other failures show the status but not the reply body.
  const Case cases[] = {{200, ""},
                        {204, ""},
                        {404, ""},
                        {403, "delete a/b: HTTP 403"},
                        {500, "delete a/b: HTTP 500"}};
  for (const Case &c : cases) {
    TestHttpServer server;
    server.setFallback(Reply{c.status, {}, "<Error>body is not shown</Error>"});
    Status deleted = clientFor(server.url()).Delete(Context(), "a/b");
    if (c.message.empty()) {
      EXPECT_TRUE(deleted) << c.status;
    } else {
      ASSERT_FALSE(deleted);
      EXPECT_EQ(deleted.error().message(), c.message);
    }
  }
}

// With an empty key the path would be that of the bucket itself, as in the listing requests, so a
// DELETE would be aimed at the bucket. Both calls must fail before a request goes out, which the
// final count of zero confirms.
TEST(S3Client, AnEmptyKeyNeverAddressesTheBucket) {
  TestHttpServer server;
  server.setFallback(Reply{204});
  const Client client = clientFor(server.url());
  Status deleted = client.Delete(Context(), "");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "delete: the object key is empty");
  // /dev/null can be opened, so the error has to come from the key check and not from the file.
  Status put = client.PutFile(Context(), "", "/dev/null");
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().message(), "put: the object key is empty");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(S3Client, MultipartStepsSendTheirQueriesAndTheFileRangeOfEachPart) {
  TempDir dir;
  std::string content(300'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 17 % 253);
  const std::string path = dir.write("big.bin", content);
  TestHttpServer server;
  // One reply for each step, in the order the calls below are made: create, upload part, complete,
  // abort.
  server.enqueue({
      Reply{200,
            {},
            "<InitiateMultipartUploadResult><UploadId>up/1+x</UploadId>"
            "</InitiateMultipartUploadResult>"},
      Reply{200, {{"ETag", "\"e2\""}}, ""},
      Reply{200, {}, "<CompleteMultipartUploadResult/>"},
      Reply{204},
  });
  const Client client = clientFor(server.url());
  auto id = client.CreateMultipartUpload(Context(), "d/big one.bin");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "up/1+x");
  // Part 2 covers bytes 100000 to 249999 of 300000, leaving data on both sides. Offset 100000 is
  // 65 bytes into the 253-byte pattern, so reading from the start of the file would give different
  // bytes.
  auto etag = client.UploadPart(Context(), "d/big one.bin", *id, 2, path, 100'000, 150'000);
  ASSERT_TRUE(etag) << etag.error().message();
  // Unlike List, UploadPart keeps the quotes, since the ETag goes back into the completion body in
  // that form.
  EXPECT_EQ(*etag, "\"e2\"");
  ASSERT_TRUE(client.CompleteMultipartUpload(Context(), "d/big one.bin", *id,
                                             {{1, "\"e1\""}, {2, "\"e2\""}}));
  ASSERT_TRUE(client.AbortMultipartUpload(Context(), "d/big one.bin", *id));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  // A parameter without a value is still written with its equals sign, the form that the
  // signature's canonical query uses.
  EXPECT_EQ(requests[0].target, "/training-data/d/big%20one.bin?uploads=");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].target, "/training-data/d/big%20one.bin?partNumber=2&uploadId=up%2F1%2Bx");
  EXPECT_EQ(requests[1].header("X-Amz-Content-Sha256"), "UNSIGNED-PAYLOAD");
  EXPECT_TRUE(requests[1].body == content.substr(100'000, 150'000));
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].target, "/training-data/d/big%20one.bin?uploadId=up%2F1%2Bx");
  EXPECT_EQ(requests[2].body,
            R"(<CompleteMultipartUpload xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
            R"(<Part><PartNumber>1</PartNumber><ETag>"e1"</ETag></Part>)"
            R"(<Part><PartNumber>2</PartNumber><ETag>"e2"</ETag></Part>)"
            R"(</CompleteMultipartUpload>)");
  // This body is built in memory, so its real hash is sent, unlike the unsigned marker of the file
  // part.
  EXPECT_EQ(requests[2].header("X-Amz-Content-Sha256"),
            "e91b26fccb004f8b608053c386f7494b1beafe67a8e14a116418d7d6796a8450");
  EXPECT_EQ(requests[3].method, "DELETE");
  EXPECT_EQ(requests[3].target, "/training-data/d/big%20one.bin?uploadId=up%2F1%2Bx");
}

TEST(S3Client, MultipartFailuresCarryTheStatusForTheRetryDecision) {
  TempDir dir;
  const std::string path = dir.write("f.bin", "0123456789");
  struct Case {
    Reply reply;
    std::string message;
    int status; // of the RequestFailure payload; -1: none
  };
  const Case cases[] = {
      {Reply{503, {}, "<Error><Code>SlowDown</Code></Error>"},
       "upload part 1 of k: HTTP 503: <Error><Code>SlowDown</Code></Error>", 503},
      {Reply{403, {}, ""}, "upload part 1 of k: HTTP 403: ", 403},
      {Reply{200, {}, ""}, "upload part 1 of k: the reply has no ETag", -1},
  };
  for (const Case &c : cases) {
    TestHttpServer server;
    server.enqueue(c.reply);
    auto etag = clientFor(server.url()).UploadPart(Context(), "k", "id", 1, path, 0, 10);
    ASSERT_FALSE(etag);
    EXPECT_EQ(etag.error().message(), c.message);
    // The payload is looked up by type and is null when the error carries none. A 200 without an
    // ETag has none, which the -1 stands for, so callers can tell it from an HTTP failure.
    const RequestFailure *failure = errors::as<RequestFailure>(etag.error());
    EXPECT_EQ(failure ? failure->status : -1, c.status) << c.message;
  }

  // No reply at all (nothing listens): a network error, worth another attempt.
  auto unreachable =
      clientFor("http://127.0.0.1:1").UploadPart(Context(), "k", "id", 1, path, 0, 10);
  ASSERT_FALSE(unreachable);
  const RequestFailure *failure = errors::as<RequestFailure>(unreachable.error());
  ASSERT_NE(failure, nullptr);
  // Status 0 marks a failure without any HTTP reply, distinct from real status codes and from an
  // error with no payload.
  EXPECT_EQ(failure->status, 0);

  // A completion that answers 200 with an error document failed.
  TestHttpServer server;
  // The HTTP status alone does not decide a completion: the body must be read, and its code and
  // message become the error text.
  server.enqueue(
      Reply{200, {}, "<Error><Code>InternalError</Code><Message>retry</Message></Error>"});
  Status completed =
      clientFor(server.url()).CompleteMultipartUpload(Context(), "k", "id", {{1, "\"e\""}});
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error().message(), "complete multipart upload k: InternalError: retry");
}

} // namespace
} // namespace vantor::s3sync
