/*
 * Runs the API client against a local test server that hands out queued replies and records the
 * requests it gets. Most tests queue replies, make a call, and then compare the result with the
 * recorded requests; their number tells whether a call was retried. Often a success is queued
 * behind an error, so that an unwanted retry would turn the failure into a pass. The areas covered
 * are URL and header handling, retries, idempotency keys, cancellation, logging, version reports,
 * size limits and streams.
 */
#include "client/client.h"
#include "http/streamed_response.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace vantor::client {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::Reply;
using testing::TestHttpServer;

// Uses EXPECT because the fatal ASSERT macros return without a value and so do not compile in a
// function that has a result.
ClientPtr newClient(const TestHttpServer &server, std::vector<Option> options = {},
                    std::string token = "tok") {
  auto client = New(server.url(), std::move(token), options);
  EXPECT_TRUE(client) << client.error().message();
  return *client;
}

// The command frame's settings.
std::vector<Option> frameOptions() {
  // Two retries mean up to three attempts for one call.
  return {WithRetries(2), WithAutoIdempotency()};
}

TEST(ClientNew, ChecksTheServer) {
  auto empty = New("", "t");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "no server configured - run 'vantor login' or pass --server");

  struct Case {
    std::string server;
    std::string message;
  };
  // An address needs both a scheme and a host. In the last case the message holds a backslash and
  // an "n", not a real line break, so the bad value cannot split the output.
  const Case invalid[] = {
      {"api.vantor.ai", R"(invalid server URL "api.vantor.ai")"},
      {"localhost:8080", R"(invalid server URL "localhost:8080")"},
      {"http://", R"(invalid server URL "http://")"},
      {"/", R"(invalid server URL "/")"},
      {"https://bad host\n", R"(invalid server URL "https://bad host\n")"},
  };
  for (const auto &c : invalid) {
    auto client = New(c.server, "t");
    ASSERT_FALSE(client) << c.server;
    EXPECT_EQ(client.error().message(), c.message);
  }

  auto slash = New("https://api.vantor.ai/", "t");
  ASSERT_TRUE(slash);
  EXPECT_EQ((*slash)->Server(), "https://api.vantor.ai");
  auto twoSlashes = New("https://api.vantor.ai//", "t");
  // One trailing slash is removed and no more, so the second stays part of the address.
  ASSERT_TRUE(twoSlashes);
  EXPECT_EQ((*twoSlashes)->Server(), "https://api.vantor.ai/");
}

TEST(ClientRequest, KeepsTheBasePathAndSendsTheRightHeaders) {
  TestHttpServer server;
  server.setFallback(Reply{200, {}, R"({"name":"p"})"});
  // The base path "/api/" is joined with the request path without a double slash, as the recorded
  // targets show.
  auto client = New(server.url() + "/api/", "tok", {});
  ASSERT_TRUE(client);

  Json body = {{"name", "p"}};
  Json reply;
  ASSERT_TRUE(
      (*client)->doRequest(Context(), "POST", "/v1/model-placements/p/restart", &body, &reply));
  EXPECT_EQ(reply, Json({{"name", "p"}}));
  // Without a body pointer no Content-Type is sent, and without a reply pointer the answer is
  // dropped. The query string must arrive unchanged.
  ASSERT_TRUE((*client)->doRequest(Context(), "GET", "/v1/pods?limit=5", nullptr, nullptr));

  auto anonymous = New(server.url(), "", {});
  ASSERT_TRUE(anonymous);
  ASSERT_TRUE((*anonymous)->doRequest(Context(), "GET", "/v1/version", nullptr, nullptr));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/v1/model-placements/p/restart");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"name":"p"})");
  EXPECT_EQ(seen[1].target, "/api/v1/pods?limit=5");
  EXPECT_FALSE(seen[1].hasHeader("Content-Type"));
  EXPECT_FALSE(seen[2].hasHeader("Authorization"));
  for (const auto &r : seen)
    EXPECT_FALSE(r.hasHeader("User-Agent"));
}

TEST(ClientRequest, EmptyReplyLeavesTheTargetUntouched) {
  TestHttpServer server;
  server.enqueue(Reply{204});
  auto client = newClient(server);
  // Filled beforehand, so that clearing or overwriting it for a reply without a body would be
  // noticed.
  Json target = {{"kept", true}};
  ASSERT_TRUE(client->doRequest(Context(), "DELETE", "/v1/secrets/a", nullptr, &target));
  EXPECT_EQ(target, Json({{"kept", true}}));
}

TEST(ClientRetry, GetRetriesGatewayErrorsWithBackoff) {
  TestHttpServer server;
  server.enqueue({Reply{503, {}, "first"}, Reply{503, {}, "second"}, Reply{200, {}, "{}"}});
  auto client = newClient(server, frameOptions());
  ASSERT_TRUE(client->doRequest(Context(), "GET", "/v1/pods", nullptr, nullptr));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The arrival times at the server show the waits: about half a second, then about a second. The
  // lower bounds allow 20 ms of inaccuracy, and the upper ones leave room for a slow machine.
  auto firstWait = seen[1].receivedAt - seen[0].receivedAt;
  auto secondWait = seen[2].receivedAt - seen[1].receivedAt;
  EXPECT_GE(firstWait, 480ms);
  EXPECT_LT(firstWait, 900ms);
  EXPECT_GE(secondWait, 980ms);
  EXPECT_LT(secondWait, 1600ms);
}

TEST(ClientRetry, ReturnsTheLastErrorAfterTheLastAttempt) {
  TestHttpServer server;
  // Three different gateway statuses all lead to another attempt. The fourth reply is a success
  // that must stay unused, and the error returned is the one from the third.
  server.enqueue(
      {Reply{503, {}, "first"}, Reply{504, {}, "second"}, Reply{502, {}, "third"}, Reply{200}});
  auto client = newClient(server, frameOptions());
  auto status = client->doRequest(Context(), "GET", "/v1/pods", nullptr, nullptr);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "third (HTTP 502)");
  EXPECT_EQ(statusCode(status.error()), 502);
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST(ClientRetry, OtherErrorStatusesAreNotRetried) {
  // Even 429 and 500 end the call at once. The server is new for each status, so the request count
  // starts at zero.
  for (int status : {400, 404, 409, 429, 500}) {
    TestHttpServer server;
    server.enqueue({Reply{status, {}, "nope"}, Reply{200}});
    auto client = newClient(server, frameOptions());
    auto result = client->doRequest(Context(), "GET", "/v1/pods", nullptr, nullptr);
    ASSERT_FALSE(result) << status;
    EXPECT_EQ(statusCode(result.error()), status);
    EXPECT_EQ(server.requestCount(), 1u) << status;
  }
}

TEST(ClientRetry, NoRetriesWithoutTheOption) {
  TestHttpServer server;
  server.enqueue({Reply{503}, Reply{200}});
  auto client = newClient(server, {WithRetries(0)});
  EXPECT_FALSE(client->doRequest(Context(), "GET", "/v1/pods", nullptr, nullptr));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ClientRetry, NetworkErrorsAreRetried) {
  std::ostringstream log;
  // No test server runs here. The call goes to port 1 of the local machine, where a refused
  // connection is expected, so the failure comes before any HTTP status exists.
  auto withLog = New("http://127.0.0.1:1", "t", {WithRetries(1), WithDebugLog(log)});
  auto status = (*withLog)->doRequest(Context(), "GET", "/v1/pods", nullptr, nullptr);
  ASSERT_FALSE(status);
  // Just the beginning is compared, because the rest of the text depends on the system's network
  // error.
  EXPECT_EQ(status.error().message().rfind(R"(Get "http://127.0.0.1:1/v1/pods": )", 0), 0u)
      << status.error().message();
  // Two attempts, each logged.
  std::string first = "GET /v1/pods -> " + status.error().message() + "\n";
  EXPECT_EQ(log.str(), first + first);
}

TEST(ClientIdempotency, CreatesAreRetriedWithOneKey) {
  // A create is recognised by its path, and a query string such as "?dryRun=true" must not hide
  // it.
  for (const char *path :
       {"/v1/model-placements", "/v1/models/import", "/v1/model-placements?dryRun=true"}) {
    TestHttpServer server;
    server.enqueue({Reply{502}, Reply{201, {}, R"({"ok":1})"}});
    auto client = newClient(server, frameOptions());
    Json body = {{"name", "a"}};
    ASSERT_TRUE(client->doRequest(Context(), "POST", path, &body, nullptr)) << path;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u) << path;
    auto key = seen[0].header("Idempotency-Key");
    ASSERT_TRUE(key.has_value()) << path;
    EXPECT_EQ(key->size(), 32u);
    // The repeat carries the same key, which lets a server see that it is the same create and not
    // a second one. The first reply may have been lost after the work was done.
    EXPECT_EQ(seen[1].header("Idempotency-Key"), key) << path;
  }
}

// Two calls with equal arguments are still two creates. With a shared key the second could be
// taken for a repeat of the first.
TEST(ClientIdempotency, EveryCallGetsItsOwnKey) {
  TestHttpServer server;
  server.setFallback(Reply{201});
  auto client = newClient(server, frameOptions());
  ASSERT_TRUE(client->doRequest(Context(), "POST", "/v1/secrets", nullptr, nullptr));
  ASSERT_TRUE(client->doRequest(Context(), "POST", "/v1/secrets", nullptr, nullptr));
  auto seen = server.requests();
  EXPECT_NE(seen[0].header("Idempotency-Key"), seen[1].header("Idempotency-Key"));
}

TEST(ClientIdempotency, KeyFromTheContextIsSentUnchanged) {
  TestHttpServer server;
  // The first call uses up the 503 and the 200, the second the 201. That makes three requests, and
  // the caller's key must be on all of them, dry run and real call alike.
  server.enqueue({Reply{503}, Reply{200}, Reply{201}});
  auto client = newClient(server, frameOptions());
  Context ctx = withIdempotencyKey(Context(), "my-own-key");
  ASSERT_TRUE(client->doRequest(ctx, "POST", "/v1/model-placements?dryRun=true", nullptr, nullptr));
  ASSERT_TRUE(client->doRequest(ctx, "POST", "/v1/model-placements", nullptr, nullptr));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto &r : seen)
    EXPECT_EQ(r.header("Idempotency-Key"), "my-own-key") << r.target;
}

TEST(ClientIdempotency, ContextKeyMakesACreateRetryableWithoutAutomaticKeys) {
  TestHttpServer server;
  server.enqueue({Reply{502}, Reply{201}});
  // Automatic keys are off here, so the key from the context is what permits the retry.
  auto client = newClient(server, {WithRetries(2)});
  ASSERT_TRUE(client->doRequest(withIdempotencyKey(Context(), "k"), "POST", "/v1/secrets", nullptr,
                                nullptr));
  EXPECT_EQ(server.requestCount(), 2u);

  // The counterpart: the same call without a key is sent once, because repeating it might create
  // the secret twice.
  TestHttpServer unkeyed;
  unkeyed.enqueue({Reply{502}, Reply{201}});
  auto plain = newClient(unkeyed, {WithRetries(2)});
  EXPECT_FALSE(plain->doRequest(Context(), "POST", "/v1/secrets", nullptr, nullptr));
  EXPECT_EQ(unkeyed.requestCount(), 1u);
  EXPECT_FALSE(unkeyed.requests()[0].hasHeader("Idempotency-Key"));
}

TEST(ClientIdempotency, OtherCallsAreSentOnceWithoutKey) {
  struct Case {
    const char *method;
    const char *path;
  };
  // The last entry is a POST too, but it acts on a named item and does not create one in a
  // collection, so it is treated like the others.
  const Case cases[] = {
      {"DELETE", "/v1/model-placements/x"},
      {"PATCH", "/v1/model-placements/x"},
      {"PUT", "/v1/secrets/x"},
      {"POST", "/v1/model-placements/x/restart"},
  };
  for (const auto &c : cases) {
    TestHttpServer server;
    server.enqueue({Reply{502}, Reply{200}});
    auto client = newClient(server, frameOptions());
    // Even a key from the context does not make them repeatable.
    Context ctx = withIdempotencyKey(Context(), "k");
    auto status = client->doRequest(ctx, c.method, c.path, nullptr, nullptr);
    ASSERT_FALSE(status) << c.method << " " << c.path;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << c.method << " " << c.path;
    EXPECT_FALSE(seen[0].hasHeader("Idempotency-Key")) << c.method << " " << c.path;
  }
}

TEST(ClientRetry, CancelDuringTheWaitReturnsThePreviousError) {
  TestHttpServer server;
  server.enqueue({Reply{503, {}, "busy"}, Reply{200}});
  auto client = newClient(server, frameOptions());
  Context ctx = Context().withCancel();
  // The context is captured by value, yet cancelling the copy also cancels the caller's one, since
  // copies share their state.
  std::jthread canceller([ctx] {
    // 150 ms falls into the first wait of about 500 ms, so the cancel meets the pause and not a
    // running request.
    std::this_thread::sleep_for(150ms);
    ctx.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto status = client->doRequest(ctx, "GET", "/v1/pods", nullptr, nullptr);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(status);
  // The caller gets the server's answer from the first attempt, which says more than a bare
  // cancellation would.
  EXPECT_EQ(status.error().message(), "busy (HTTP 503)");
  // Less than the full first wait, which proves that the pause was cut short.
  EXPECT_LT(took, 400ms);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ClientRetry, CancelledExchangeIsNotRetried) {
  TestHttpServer server;
  // The reply is held back for 5 s, so the cancel after 100 ms hits the exchange itself. No
  // earlier error exists, and the cancellation is what comes back.
  server.enqueue(Reply{200, {}, "{}", 5s});
  auto client = newClient(server, frameOptions());
  Context ctx = Context().withCancel();
  std::jthread canceller([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  auto status = client->doRequest(ctx, "GET", "/v1/pods", nullptr, nullptr);
  ASSERT_FALSE(status);
  EXPECT_TRUE(errors::is(status.error(), Context::canceledError()));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ClientDebugLog, OneLinePerAttemptWithoutSecrets) {
  TestHttpServer server;
  server.enqueue({Reply{503, {{"X-Request-Id", "req-1"}}, "busy"}, Reply{201, {}, "{}"}});
  std::ostringstream log;
  auto client =
      newClient(server, {WithRetries(2), WithAutoIdempotency(), WithDebugLog(log)}, "secret-token");
  Json body = {{"password", "hunter2"}};
  ASSERT_TRUE(client->doRequest(Context(), "POST", "/v1/secrets?dryRun=true", &body, nullptr));

  // The request id may be missing, as in the second reply, and then the line ends in "request )".
  // The duration may be in milliseconds or seconds, so the pattern takes both.
  const std::regex line(
      R"(POST /v1/secrets\?dryRun=true -> (503|201) \((\d+ms|\d+(\.\d+)?s), request (req-1)?\))");
  std::istringstream lines(log.str());
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);)
    got.push_back(l);
  ASSERT_EQ(got.size(), 2u) << log.str();
  EXPECT_TRUE(std::regex_match(got[0], line)) << got[0];
  EXPECT_TRUE(std::regex_match(got[1], line)) << got[1];
  EXPECT_NE(got[0].find("-> 503 ("), std::string::npos);
  EXPECT_NE(got[0].find(", request req-1)"), std::string::npos);
  EXPECT_NE(got[1].find(", request )"), std::string::npos);
  // The token, the request body and the idempotency key must stay out of the log, which users may
  // pass on.
  EXPECT_EQ(log.str().find("secret-token"), std::string::npos);
  EXPECT_EQ(log.str().find("hunter2"), std::string::npos);
  EXPECT_EQ(log.str().find("Idempotency"), std::string::npos);
}

TEST(ClientVersion, CallbackSeesEveryReplyEvenErrors) {
  TestHttpServer server;
  // The error reply reports its version as well. The third reply has no version header and must
  // not cause a call, so two entries are expected from three requests.
  server.enqueue({Reply{404, {{"X-Vantor-Version", "v1.2.3"}}, "gone"},
                  Reply{200, {{"X-Vantor-Version", "v1.2.4"}}, "{}"}, Reply{200, {}, "{}"}});
  // Declared before the client, like the list, so both outlive the callback that refers to them.
  // The lock keeps the list correct whichever thread makes the call.
  std::mutex lock;
  std::vector<std::string> versions;
  auto client = newClient(server, {OnServerVersion([&](const std::string &v) {
                            std::lock_guard g(lock);
                            versions.push_back(v);
                          })});
  EXPECT_FALSE(client->doRequest(Context(), "GET", "/v1/x", nullptr, nullptr));
  EXPECT_TRUE(client->doRequest(Context(), "GET", "/v1/x", nullptr, nullptr));
  EXPECT_TRUE(client->doRequest(Context(), "GET", "/v1/x", nullptr, nullptr));
  EXPECT_EQ(versions, (std::vector<std::string>{"v1.2.3", "v1.2.4"}));
}

TEST(ClientVersion, OnServerVersionGivesACopyThatReports) {
  TestHttpServer server;
  server.setFallback(
      Reply{200, {{"X-Vantor-Version", "v9"}}, R"({"version":"v9","apiVersion":"v1"})"});
  auto plain = newClient(server);
  std::atomic<int> calls = 0;
  // Returns a second client and leaves the first as it was: the request through "plain" must not
  // raise the counter, the one through "reporting" raises it to 1.
  auto reporting = plain->OnServerVersion([&](const std::string &) { ++calls; });
  ASSERT_TRUE(plain->Version(Context()));
  EXPECT_EQ(calls, 0);
  auto info = reporting->Version(Context());
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->version, "v9");
  EXPECT_EQ(info->apiVersion, "v1");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.requests().back().target, "/v1/version");
}

TEST(ClientReply, BodyIsCutAtFourMebibytes) {
  constexpr std::size_t kLimit = 4 << 20;
  // The two quotes count towards the size, so the reply has exactly the requested number of bytes
  // and is still valid JSON.
  auto jsonOfSize = [](std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; };
  TestHttpServer server;
  server.enqueue({Reply{200, {}, jsonOfSize(kLimit)}, Reply{200, {}, jsonOfSize(kLimit + 1)}});
  auto client = newClient(server, frameOptions());
  Json target;
  // A body of exactly the limit is accepted whole; without its quotes the text is two bytes
  // shorter.
  ASSERT_TRUE(client->doRequest(Context(), "GET", "/v1/big", nullptr, &target));
  EXPECT_EQ(target.get_ref<const std::string &>().size(), kLimit - 2);

  // One byte more must give an error instead of a silently shortened value. Retries are switched
  // on here, so the request count below shows that this error is not repeated.
  auto cut = client->doRequest(Context(), "GET", "/v1/big", nullptr, &target);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().message().find("exceeds the 4 MiB limit"), std::string::npos)
      << cut.error().message();
  // A reply too large is not asked for again.
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST(ClientStream, OpensAndReadsAFollowedStream) {
  TestHttpServer server;
  // The server sends one line and then keeps the connection open, so a further read has to wait.
  server.enqueue(Reply{200, {{"X-Vantor-Version", "v2"}}, "line 1\n", 0ms, /*holdOpen=*/true});
  std::string version;
  auto client = newClient(server, {OnServerVersion([&](const std::string &v) { version = v; })});
  Context ctx = Context().withCancel();
  auto stream = client->streamGet(ctx, "/v1/pods/p/logs?follow=true");
  ASSERT_TRUE(stream) << stream.error().message();
  // The version is known as soon as the stream is open, before a line has been read.
  EXPECT_EQ(version, "v2");
  EXPECT_EQ(*(*stream)->readLine(), "line 1\n");
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");

  // A read blocked on a silent stream ends as soon as another thread cancels.
  std::chrono::steady_clock::time_point cancelledAt;
  std::jthread canceller([&] {
    // Gives the main thread time to block in read before the cancel comes.
    std::this_thread::sleep_for(150ms);
    cancelledAt = std::chrono::steady_clock::now();
    ctx.cancel();
  });
  char buf[64];
  auto n = (*stream)->read(buf, sizeof buf);
  // Taken before the join, so that waiting for the other thread does not count as read time.
  auto returnedAt = std::chrono::steady_clock::now();
  // cancelledAt is a plain variable written by the other thread, so the join must come before it
  // is read.
  canceller.join();
  ASSERT_FALSE(n);
  EXPECT_TRUE(errors::is(n.error(), Context::canceledError()));
  EXPECT_LT(returnedAt - cancelledAt, 100ms);
}

TEST(ClientStream, ErrorReplyBodyIsCutAtOneMebibyte) {
  constexpr std::size_t kLimit = 1 << 20;
  TestHttpServer server;
  // The 5000 bytes beyond the limit must not appear in the count: the message speaks of 1048576 -
  // 300 = 1048276 more bytes.
  server.enqueue(Reply{500, {{"X-Vantor-Version", "v3"}}, std::string(kLimit + 5000, 'e')});
  std::string version;
  auto client = newClient(server, {OnServerVersion([&](const std::string &v) { version = v; })});
  auto stream = client->streamGet(Context(), "/v1/pods/p/logs");
  ASSERT_FALSE(stream);
  EXPECT_EQ(version, "v3");
  // One mebibyte is read; its first 300 bytes are shown.
  EXPECT_EQ(stream.error().message(), std::string(300, 'e') + " … (" +
                                          std::to_string(kLimit - 300) + " more bytes) (HTTP 500)");
  EXPECT_EQ(statusCode(stream.error()), 500);
}

TEST(ClientStream, NotFoundIsAnApiError) {
  TestHttpServer server;
  server.enqueue(Reply{404, {{"X-Request-Id", "r-4"}}, R"({"error":"pod not found"})"});
  auto client = newClient(server, frameOptions());
  auto stream = client->streamGet(Context(), "/v1/pods/p/logs");
  ASSERT_FALSE(stream);
  // A stream that fails to open gives the same kind of error as an ordinary call, so status and
  // request id can be read the same way.
  EXPECT_TRUE(isNotFound(stream.error()));
  EXPECT_EQ(stream.error().message(), "pod not found (HTTP 404)");
  EXPECT_EQ(asError(stream.error())->requestId, "r-4");
  EXPECT_EQ(server.requestCount(), 1u); // streams are never retried
}

} // namespace
} // namespace vantor::client
