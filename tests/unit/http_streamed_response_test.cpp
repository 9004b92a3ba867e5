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

TEST(HttpStream, ReadsLinesUntilTheEnd) {
  TestHttpServer server;
  server.enqueue(Reply{200, {{"X-Vantor-Log-Source", "pod-a"}}, "one\ntwo\nlast"});
  auto stream = openStream(Context(), get(server, "/logs"));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->status(), 200);
  EXPECT_EQ((*stream)->headers().get("x-vantor-log-source"), "pod-a");
  std::vector<std::string> lines;
  for (;;) {
    auto line = (*stream)->readLine();
    ASSERT_TRUE(line) << line.error().message();
    if (line->empty()) break;
    lines.push_back(*line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "last"}));
}

TEST(HttpStream, LongLinesComeInPieces) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "abcdefgh\nxy\n"});
  auto stream = openStream(Context(), get(server, "/logs"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(*(*stream)->readLine(5), "abcde");
  EXPECT_EQ(*(*stream)->readLine(5), "fgh\n");
  EXPECT_EQ(*(*stream)->readLine(5), "xy\n");
  EXPECT_EQ(*(*stream)->readLine(5), "");
}

TEST(HttpStream, LargeBodyArrivesIntactThroughSmallReads) {
  // Far larger than what the stream holds unread, so the transfer pauses and resumes.
  std::string body;
  for (int i = 0; body.size() < 3'000'000; ++i)
    body += std::to_string(i) + ",";
  TestHttpServer server;
  server.enqueue(Reply{200, {}, body});
  auto stream = openStream(Context(), get(server, "/big"));
  ASSERT_TRUE(stream);
  std::string got;
  char buf[1000];
  for (;;) {
    auto n = (*stream)->read(buf, sizeof buf);
    ASSERT_TRUE(n) << n.error().message();
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got.size(), body.size());
  EXPECT_TRUE(got == body);
}

TEST(HttpStream, ErrorStatusIsAReplyNotAnError) {
  TestHttpServer server;
  server.enqueue(Reply{404, {}, std::string(5000, 'e')});
  auto stream = openStream(Context(), get(server, "/missing"));
  ASSERT_TRUE(stream);
  EXPECT_EQ((*stream)->status(), 404);
  auto head = (*stream)->readUpTo(1000);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, std::string(1000, 'e'));
}

TEST(HttpStream, CancelEndsABlockedReadAtOnce) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "first\n", 0ms, /*holdOpen=*/true});
  Context ctx = Context().withCancel();
  auto stream = openStream(ctx, get(server, "/follow"));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(*(*stream)->readLine(), "first\n");

  std::chrono::steady_clock::time_point cancelledAt;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancelledAt = std::chrono::steady_clock::now();
    ctx.cancel();
  });
  auto line = (*stream)->readLine();
  auto returnedAt = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_FALSE(line);
  EXPECT_TRUE(errors::is(line.error(), Context::canceledError()));
  EXPECT_LT(returnedAt - cancelledAt, 100ms);
  // The stream stays failed.
  char c;
  EXPECT_FALSE((*stream)->read(&c, 1));
}

TEST(HttpStream, NoTimeLimitButTheContextDeadlineHolds) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "", 0ms, /*holdOpen=*/true});
  auto stream = openStream(Context().withTimeout(300ms), get(server, "/follow"));
  ASSERT_TRUE(stream) << stream.error().message();
  char c;
  auto n = (*stream)->read(&c, 1);
  ASSERT_FALSE(n);
  EXPECT_TRUE(errors::is(n.error(), Context::deadlineExceededError()));
}

TEST(HttpStream, HeaderTimeLimitBoundsOnlyTheWaitForTheHeaders) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "late", 5s});
  Request slow = get(server, "/slow");
  slow.headerTimeLimit = 150ms;
  const auto started = std::chrono::steady_clock::now();
  auto refused = openStream(Context(), slow);
  ASSERT_FALSE(refused);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(refused.error().message(),
            "Get \"" + server.url() + "/slow\": no response headers within 150ms");

  // Once the headers are in, the body may take longer than the limit.
  TestHttpServer following;
  following.enqueue(Reply{200, {}, "first\n", 0ms, /*holdOpen=*/true});
  Request follow = get(following, "/follow");
  follow.headerTimeLimit = 150ms;
  auto stream = openStream(Context().withTimeout(600ms), follow);
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->readLine().value_or(""), "first\n");
  char c;
  auto n = (*stream)->read(&c, 1);
  ASSERT_FALSE(n);
  EXPECT_TRUE(errors::is(n.error(), Context::deadlineExceededError())); // not the header limit
}

TEST(HttpStream, ReadAfterCloseFails) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, "", 0ms, /*holdOpen=*/true});
  auto stream = openStream(Context(), get(server, "/follow"));
  ASSERT_TRUE(stream);
  (*stream)->close();
  char c;
  auto n = (*stream)->read(&c, 1);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "http: read on closed response body");
  EXPECT_EQ((*stream)->status(), 200);
}

} // namespace
} // namespace vantor::http
