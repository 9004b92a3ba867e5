/*
 * Checks how log options turn into query strings, and how a log reply's headers and body reach the
 * caller. The option tests need no server: they fill an options struct, call query() and compare
 * the text from encodeQuery. The stream tests run against a local TestHttpServer whose reply must
 * be queued, or set as the fallback, before the client call that uses it. They then inspect either
 * the requests the server recorded or the returned stream.
 */
#include "client/client.h"
#include "client/log_stream.h"
#include "http/streamed_response.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace vantor::client {
namespace {

using namespace std::chrono_literals;
using vantor::testing::Reply;
using vantor::testing::TestHttpServer;

// The parse result is dereferenced unchecked, so pass only literals that parse.
Timestamp at(std::string_view rfc3339) {
  return *parseRFC3339(rfc3339);
}

PodLogOptions allSet() {
  PodLogOptions o;
  o.follow = true;
  o.tail = 60;
  o.container = "main";
  o.previous = true;
  o.since = 15min;
  // 17:00:00.250 at +02:00 is 15:00:00.25 UTC. The expected query holds the UTC form, with the
  // trailing zero of the fraction dropped.
  o.sinceTime = at("2026-09-10T17:00:00.250+02:00");
  o.limitBytes = 4096;
  o.timestamps = true;
  o.store = true;
  o.search = "out of memory";
  o.before = 2;
  o.after = 3;
  return o;
}

struct QueryCase {
  const char *name;
  PodLogOptions options;
  std::string want;
};

TEST(PodLogOptionsQuery, EachParameterOnlyUnderItsCondition) {
  // Negative numbers, a negative span and an explicit 0 must be left out just as unset fields are,
  // so this case expects an empty query.
  PodLogOptions negative;
  negative.tail = -1;
  negative.since = -5s;
  negative.limitBytes = -1;
  negative.before = -1;
  negative.after = 0;
  PodLogOptions wholeSecond;
  wholeSecond.sinceTime = at("2026-09-10T15:00:00Z");
  PodLogOptions shortSpans;
  shortSpans.since = 1500ms;
  PodLogOptions subSecond;
  subSecond.since = 500ms;

  // Parameters come out sorted by key, not in field order. Spans of a second or more end in
  // seconds (15min gives 15m0s, 1500ms gives 1.5s), while shorter ones switch unit (500ms).
  const QueryCase cases[] = {
      {"zero values", PodLogOptions{}, ""},
      {"unset numbers", negative, ""},
      {"every field", allSet(),
       "after=3&before=2&container=main&follow=true&limitBytes=4096&previous=true&search=out+of+"
       "memory&since=15m0s&sinceTime=2026-09-10T15%3A00%3A00.25Z&source=store&tail=60&"
       "timestamps=true"},
      {"whole seconds carry no fraction", wholeSecond, "sinceTime=2026-09-10T15%3A00%3A00Z"},
      {"seconds with a fraction", shortSpans, "since=1.5s"},
      {"below a second", subSecond, "since=500ms"},
  };
  for (const QueryCase &c : cases) {
    EXPECT_EQ(encodeQuery(c.options.query()), c.want) << c.name;
  }
}

TEST(PlacementLogOptionsQuery, ReplicaIsSentWheneverPresent) {
  PlacementLogOptions o;
  EXPECT_EQ(encodeQuery(o.query()), "");
  // For replica, presence decides and not the value: 0 and even -2 are sent, whereas a tail of 0
  // or less is dropped.
  o.replica = 0;
  EXPECT_EQ(encodeQuery(o.query()), "replica=0");
  o.replica = -2;
  o.tail = 5;
  EXPECT_EQ(encodeQuery(o.query()), "replica=-2&tail=5");
}

ClientPtr newClient(const TestHttpServer &server) {
  return *New(server.url(), "tok");
}

TEST(LogStreams, PathsEscapeTheNameAndOmitAnEmptyQuery) {
  TestHttpServer server;
  server.setFallback(Reply{200, {}, "x\n"});
  const ClientPtr client = newClient(server);
  PlacementLogOptions placement;
  placement.replica = 1;
  PodLogOptions tail;
  tail.tail = 3;

  // Each returned stream is a temporary, dropped unread at the end of its statement. Only the
  // recorded requests matter here.
  ASSERT_TRUE(client->StreamPodLogs(Context(), "a/b c", PodLogOptions{}));
  ASSERT_TRUE(client->StreamPlacementLogs(Context(), "qwen", placement));
  ASSERT_TRUE(client->StreamTrainingLog(Context(), "job?1", tail));
  // The final 0 adds no tail parameter, so the query holds follow=true alone.
  ASSERT_TRUE(client->StreamTrainingLogs(Context(), "job", true, 0));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The slash must become %2F, or the name would split into two path segments. A blank is %20 in a
  // path but + in a query.
  EXPECT_EQ(requests[0].target, "/v1/pods/a%2Fb%20c/logs");
  EXPECT_EQ(requests[1].target, "/v1/model-placements/qwen/logs?replica=1");
  EXPECT_EQ(requests[2].target, "/v1/training-jobs/job%3F1/logs?tail=3");
  EXPECT_EQ(requests[3].target, "/v1/training-jobs/job/logs?follow=true");
  for (const auto &request : requests) {
    EXPECT_FALSE(request.hasHeader("Idempotency-Key")) << request.target;
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  }
}

struct HeaderCase {
  const char *name;
  vantor::testing::HeaderList headers;
  std::string source;
  std::string window;
  bool snapshot;
  // Stays empty when the header is missing and also when its value does not parse.
  std::optional<Timestamp> capturedAt;
};

TEST(LogStreams, HeadersDescribeTheStream) {
  const HeaderCase cases[] = {
      {"no headers", {}, "", "", false, std::nullopt},
      {"pod and container",
       {{"X-Vantor-Log-Source", "pod qwen-0 / main"}, {"X-Vantor-Log-Window", "last 10 MiB"}},
       "pod qwen-0 / main",
       "last 10 MiB",
       false,
       std::nullopt},
      {"a snapshot",
       {{"X-Vantor-Log-Source", "snapshot"},
        {"X-Vantor-Log-Captured-At", "2026-03-01T09:15:02.5+01:00"}},
       "snapshot",
       "",
       true,
       at("2026-03-01T09:15:02.5+01:00")},
      {"capital S is no snapshot; a bad time stays absent",
       {{"X-Vantor-Log-Source", "Snapshot"}, {"X-Vantor-Log-Captured-At", "yesterday"}},
       "Snapshot",
       "",
       false,
       std::nullopt},
  };
  for (const HeaderCase &c : cases) {
    // A new server for each case keeps replies and requests of one case out of the next.
    TestHttpServer server;
    server.enqueue(Reply{200, c.headers, "line 1\nline 2"});
    // The client pointer is a temporary that is gone after this statement, yet the stream is read
    // below, so reading must not depend on the caller keeping the client.
    auto stream = newClient(server)->StreamPodLogs(Context(), "p", PodLogOptions{});
    ASSERT_TRUE(stream) << c.name << ": " << stream.error().message();
    EXPECT_EQ(stream->source, c.source) << c.name;
    EXPECT_EQ(stream->window, c.window) << c.name;
    EXPECT_EQ(stream->snapshot, c.snapshot) << c.name;
    EXPECT_EQ(stream->capturedAt, c.capturedAt) << c.name;
    std::string body;
    // Smaller than the 13-byte body on purpose: at least four reads are needed, and a count of 0
    // marks the end.
    char buf[4];
    while (true) {
      auto n = stream->read(buf, sizeof buf);
      ASSERT_TRUE(n);
      if (*n == 0) break;
      body.append(buf, *n);
    }
    EXPECT_EQ(body, "line 1\nline 2") << c.name;
  }
}

TEST(LogStreams, ErrorReplyIsTheApiErrorAndOpensNothing) {
  TestHttpServer server;
  server.enqueue(Reply{404, {}, R"({"error":"pod \"p\" not found"})"});
  auto stream = newClient(server)->StreamPodLogs(Context(), "p", PodLogOptions{});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(isNotFound(stream.error()));
  EXPECT_EQ(stream.error().message(), "pod \"p\" not found (HTTP 404)");
}

} // namespace
} // namespace vantor::client
