#include "http/streamed_response.h"
#include "http/transport.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vantor::http {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::TestHttpServer;

Request get(const TestHttpServer &server, std::string path) {
  Request r;
  r.url = server.url() + path;
  return r;
}

TEST(HttpExchange, SendsRequestAndReadsReply) {
  TestHttpServer server;
  server.enqueue(Reply{201, {{"X-Request-Id", "req-7"}}, R"({"ok":true})"});
  Request r = get(server, "/v1/things?dryRun=true");
  r.method = "POST";
  r.headers.add("Content-Type", "application/json");
  r.headers.add("Authorization", "Bearer tok");
  r.body = R"({"name":"a"})";

  auto reply = exchange(Context(), r);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->headers.get("x-request-id"), "req-7");
  EXPECT_EQ(reply->headers.get("X-REQUEST-ID"), "req-7");
  EXPECT_EQ(reply->body, R"({"ok":true})");

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/v1/things?dryRun=true");
  EXPECT_EQ(seen.body, R"({"name":"a"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
  EXPECT_FALSE(seen.hasHeader("Expect"));
  EXPECT_FALSE(seen.hasHeader("User-Agent"));
}

TEST(HttpExchange, MethodsAndBodiesReachTheServer) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string wantBody;
  };
  const Case cases[] = {
      {"GET", std::nullopt, ""},
      {"DELETE", std::nullopt, ""},
      {"PATCH", R"({"a":1})", R"({"a":1})"},
      {"PUT", R"({"b":2})", R"({"b":2})"},
      {"POST", std::nullopt, ""},
  };
  TestHttpServer server;
  server.setFallback(Reply{204});
  for (const auto &c : cases) {
    Request r = get(server, "/x");
    r.method = c.method;
    r.body = c.body;
    auto reply = exchange(Context(), r);
    ASSERT_TRUE(reply) << c.method << ": " << reply.error().message();
    EXPECT_EQ(reply->status, 204) << c.method;
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, cases[i].method);
    EXPECT_EQ(seen[i].body, cases[i].wantBody) << cases[i].method;
    // A body without a declared type is not sent as a form.
    EXPECT_FALSE(seen[i].hasHeader("Content-Type")) << cases[i].method;
  }
}

TEST(HttpExchange, FollowsRedirectsAndKeepsOnlyTheLastHeaders) {
  TestHttpServer server;
  server.enqueue(Reply{302, {{"Location", "/final"}, {"X-Hop", "1"}}, ""});
  server.enqueue(Reply{200, {{"X-Final", "yes"}}, "done"});
  auto reply = exchange(Context(), get(server, "/start"));
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "done");
  EXPECT_EQ(reply->headers.get("X-Final"), "yes");
  EXPECT_FALSE(reply->headers.has("X-Hop"));
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(server.requests()[1].target, "/final");
}

TEST(HttpExchange, CutsTheBodyAtTheLimitWithoutError) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, std::string(100'000, 'x')});
  server.enqueue(Reply{200, {}, "exact"});
  Request r = get(server, "/big");
  r.bodyLimit = 1000;
  auto cut = exchange(Context(), r);
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->body, std::string(1000, 'x'));

  r.bodyLimit = 5;
  auto exact = exchange(Context(), r);
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->body, "exact");
}

TEST(HttpExchange, ReusesTheConnection) {
  TestHttpServer server;
  server.setFallback(Reply{200, {}, "ok"});
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(exchange(Context(), get(server, "/again")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].connection, seen[2].connection);
}

TEST(HttpExchange, ConnectionFailureNamesMethodAndUrl) {
  Request r;
  r.url = "http://127.0.0.1:1/v1/version";
  auto reply = exchange(Context(), r);
  ASSERT_FALSE(reply);
  const std::string &msg = reply.error().message();
  EXPECT_EQ(msg.rfind(R"(Get "http://127.0.0.1:1/v1/version": )", 0), 0u) << msg;
  EXPECT_NE(msg.find("onnect"), std::string::npos) << msg;
}

TEST(HttpExchange, HidesThePasswordOfTheUrlInErrors) {
  Request r;
  r.method = "DELETE";
  r.url = "http://alice:s3cret@127.0.0.1:1/x";
  auto reply = exchange(Context(), r);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message().find("s3cret"), std::string::npos);
  EXPECT_EQ(reply.error().message().rfind(R"(Delete "http://alice:xxxxx@127.0.0.1:1/x": )", 0), 0u)
      << reply.error().message();
}

TEST(HttpExchange, RejectsHeaderValuesThatWouldSplitTheRequest) {
  TestHttpServer server;
  Request r = get(server, "/x");
  r.headers.add("Authorization", "Bearer a\r\nX-Evil: 1");
  auto reply = exchange(Context(), r);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().message().find(R"(invalid header field value for "Authorization")"),
            std::string::npos)
      << reply.error().message();
  EXPECT_EQ(reply.error().message().find("Bearer"), std::string::npos);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpExchange, OnlyHttpSchemesAreSent) {
  Request r;
  r.url = "file:///etc/hostname";
  EXPECT_FALSE(exchange(Context(), r));
}

TEST(HttpExchange, AnHttpsOnlyRequestNeverSpeaksPlainHttp) {
  TestHttpServer server;
  Request r = get(server, "/artifact");
  r.httpsOnly = true;
  EXPECT_FALSE(exchange(Context(), r));
  EXPECT_FALSE(openStream(Context(), r));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpExchange, CancellationEndsAWaitingExchangePromptly) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "late", 5s});
  Context ctx = Context().withCancel();
  std::jthread canceller([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto reply = exchange(ctx, get(server, "/slow"));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(reply);
  EXPECT_TRUE(errors::is(reply.error(), Context::canceledError()));
  EXPECT_EQ(reply.error().message(), "Get \"" + server.url() + "/slow\": context canceled");
  EXPECT_LT(took, 100ms + 150ms);
}

TEST(HttpExchange, DeadlineOfTheContextBoundsTheExchange) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "late", 5s});
  auto started = std::chrono::steady_clock::now();
  auto reply = exchange(Context().withTimeout(150ms), get(server, "/slow"));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(reply);
  EXPECT_TRUE(errors::is(reply.error(), Context::deadlineExceededError()));
  EXPECT_LT(took, 150ms + 150ms);
}

TEST(HttpExchange, TimeLimitFailsWithTheTransportText) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "late", 5s});
  Request r = get(server, "/slow");
  r.timeLimit = 150ms;
  auto reply = exchange(Context(), r);
  ASSERT_FALSE(reply);
  EXPECT_FALSE(errors::is(reply.error(), Context::deadlineExceededError()));
  EXPECT_NE(reply.error().message().find("timed out"), std::string::npos)
      << reply.error().message();
}

} // namespace
} // namespace vantor::http
