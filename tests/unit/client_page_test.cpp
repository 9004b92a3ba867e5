/*
 * Checks the queries built for list calls and the walk that gathers a paged collection into one
 * vector. Most tests queue JSON pages on a local server, make one list call and compare both the
 * item names and the exact request targets. Replies are used up in the order queued, so that order
 * is the order of the pages. The ListAll tests cover when the walk goes on, ends or fails; the
 * ListPage test covers calls that fetch a single page and leave the cursor to the caller.
 */
#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "apitypes/registered_model.h"
#include "client/client.h"
#include "client/page.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::client {
namespace {

using testing::Reply;
using testing::TestHttpServer;

ClientPtr newClient(const TestHttpServer &server) {
  auto client = New(server.url(), "tok");
  // gtest evaluates the streamed message only on failure, so error() is not called on a good
  // result.
  EXPECT_TRUE(client) << client.error().message();
  return *client;
}

// Lists path and query of the requests in recorded order. Comparing the whole list also catches a
// request too many.
std::vector<std::string> targets(const TestHttpServer &server) {
  std::vector<std::string> out;
  for (const auto &request : server.requests())
    out.push_back(request.target);
  return out;
}

template <class T> std::vector<std::string> names(const std::vector<T> &items) {
  std::vector<std::string> out;
  for (const auto &item : items)
    out.push_back(item.name);
  return out;
}

TEST(ClientListOptions, QueryLeavesOutEmptyValuesAndSetsLimitAndCursorLast) {
  struct Case {
    const char *label;
    ListOptions options;
    const char *want;
  };
  // ListOptions is filled as limit, cursor, filters. Empty strings inside a filter are dropped one
  // by one, so {"", "Running", ""} leaves phase=Running. In the last case the limit of 20 replaces
  // the filter's 5 instead of joining it, because limit and cursor are set after the filters.
  const Case cases[] = {
      {"nothing", {}, ""},
      {"a filter whose only value is empty", {0, "", {{"phase", {""}}}}, ""},
      {"empty values dropped", {0, "", {{"phase", {"", "Running", ""}}}}, "phase=Running"},
      {"no limit at 0 or less", {-1, "", {{"phase", {"Failed"}}}}, "phase=Failed"},
      {"limit and cursor replace filters of their names",
       {20, "c 2", {{"limit", {"5"}}, {"cursor", {"x"}}, {"a", {"1", "2"}}}},
       "a=1&a=2&cursor=c+2&limit=20"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(encodeQuery(c.options.query()), c.want) << c.label;
}

TEST(ClientListOptions, PodSelectorsAndMergeOrder) {
  EXPECT_EQ(encodeQuery(PodListOptions{}.query()), "");
  EXPECT_EQ(encodeQuery(PodListOptions{"p", "t"}.query()), "placement=p&training=t");

  // For a key in both maps the second map's values are appended to the first's, giving p1, p2, p3.
  // A key found only in the second map is taken over as it is.
  const QueryValues merged =
      mergeFilters({{"placement", {"p1"}}}, {{"placement", {"p2", "p3"}}, {"a", {"x"}}});
  EXPECT_EQ(merged.at("placement"), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(encodeQuery(merged), "a=x&placement=p1&placement=p2&placement=p3");
}

TEST(ClientListAll, EmptyCollectionsEndAfterOneRequest) {
  // A null list, a missing list and an empty list all count as an empty collection. None of the
  // bodies has a cursor, so no second request may follow.
  for (const char *body : {R"({"items":null})", "{}", R"({"items":[],"hasMore":false})"}) {
    TestHttpServer server;
    server.enqueue(Reply{200, {}, body});
    auto items = newClient(server)->ListPlacements(Context());
    ASSERT_TRUE(items) << items.error().message();
    EXPECT_TRUE(items->empty()) << body;
    // The caller gave no limit; the walk itself asks for pages of 100.
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/v1/model-placements?limit=100"}));
  }
}

TEST(ClientListAll, FollowsCursorsAndIgnoresHasMore) {
  TestHttpServer server;
  server.enqueue({
      Reply{200, {}, R"({"items":[{"name":"a"},{"name":"b"}],"nextCursor":"c/1 x"})"},
      // hasMore without a cursor: nothing to continue with, so the walk ends here.
      Reply{200, {}, R"({"items":[{"name":"c"}],"hasMore":true})"},
  });
  auto items = newClient(server)->ListPlacements(Context());
  ASSERT_TRUE(items) << items.error().message();
  EXPECT_EQ(names(*items), (std::vector<std::string>{"a", "b", "c"}));
  // The cursor goes back as the server sent it, apart from query escaping: "c/1 x" becomes
  // c%2F1+x.
  EXPECT_EQ(targets(server), (std::vector<std::string>{
                                 "/v1/model-placements?limit=100",
                                 "/v1/model-placements?cursor=c%2F1+x&limit=100",
                             }));
}

TEST(ClientListAll, ARepeatedCursorEndsTheWalk) {
  TestHttpServer server;
  // The requests carry no cursor, then A, then B, and the third reply names A again. Comparing a
  // new cursor only with the one just sent (B) would miss this loop, so earlier cursors have to be
  // remembered too.
  server.enqueue({
      Reply{200, {}, R"({"items":[{"name":"a"}],"nextCursor":"A"})"},
      Reply{200, {}, R"({"items":[{"name":"b"}],"nextCursor":"B"})"},
      Reply{200, {}, R"({"items":[{"name":"c"}],"nextCursor":"A"})"},
  });
  // Answers a possible fourth request, so a walk that goes on too long shows up in the request
  // count below.
  server.setFallback(Reply{200, {}, R"({"items":[{"name":"loop"}],"nextCursor":"B"})"});
  auto items = newClient(server)->ListPlacements(Context());
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().message(),
            R"(listing /v1/model-placements: the server repeated cursor "A")");
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST(ClientListAll, AFailedPageFailsTheWalk) {
  TestHttpServer server;
  server.enqueue({
      Reply{200, {}, R"({"items":[{"name":"a"}],"nextCursor":"A"})"},
      Reply{500, {}, R"({"error":"database down"})"},
  });
  auto items = newClient(server)->ListPlacements(Context());
  // The items of the good first page are not handed out: the caller gets the complete list or an
  // error.
  ASSERT_FALSE(items);
  EXPECT_EQ(items.error().message(), "database down (HTTP 500)");
  EXPECT_EQ(statusCode(items.error()), 500);

  // An object where the array belongs must fail the call; it is not read as an empty list or as a
  // single item.
  server.enqueue(Reply{200, {}, R"({"items":{"name":"a"}})"});
  auto malformed = newClient(server)->ListPlacements(Context());
  EXPECT_FALSE(malformed);
}

TEST(ClientListAll, APathWithAQueryGetsTheLimitAfterAnAmpersand) {
  TestHttpServer server;
  server.enqueue({
      Reply{200, {}, R"({"items":[{"name":"m1"}],"nextCursor":"n"})"},
      Reply{200, {}, R"({"items":[{"name":"m2"}]})"},
  });
  auto models = newClient(server)->ListOwnModels(Context());
  ASSERT_TRUE(models) << models.error().message();
  EXPECT_EQ(names(*models), (std::vector<std::string>{"m1", "m2"}));
  // The path's own query stays in front, and only the added parameters are sorted among
  // themselves. That is why scope comes before cursor here.
  EXPECT_EQ(targets(server), (std::vector<std::string>{
                                 "/v1/models?scope=own&limit=100",
                                 "/v1/models?scope=own&cursor=n&limit=100",
                             }));
}

TEST(ClientListAll, PodSelectorsTravelWithEveryPage) {
  TestHttpServer server;
  server.enqueue({
      Reply{200, {}, R"({"items":[{"name":"p-0"}],"nextCursor":"2"})"},
      Reply{200, {}, R"({"items":[{"name":"p-1"}]})"},
  });
  // The empty second selector is left out. The first must be repeated on the second request as
  // well, or that page would come from the unfiltered collection.
  auto pods = newClient(server)->ListPods(Context(), PodListOptions{"my qwen", ""});
  ASSERT_TRUE(pods) << pods.error().message();
  EXPECT_EQ(names(*pods), (std::vector<std::string>{"p-0", "p-1"}));
  EXPECT_EQ(targets(server), (std::vector<std::string>{
                                 "/v1/pods?limit=100&placement=my+qwen",
                                 "/v1/pods?cursor=2&limit=100&placement=my+qwen",
                             }));
}

TEST(ClientListPage, ReturnsOnePageAsTheServerSentIt) {
  TestHttpServer server;
  server.enqueue(Reply{200, {}, R"({"items":[{"name":"a"}],"nextCursor":"N","hasMore":true})"});
  // The reply has a cursor and hasMore, yet a page call must not follow them. It passes both on
  // for the caller to continue with.
  auto page = newClient(server)->ListPlacementsPage(Context(), ListOptions{5, "C", {}});
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(names(page->items), (std::vector<std::string>{"a"}));
  EXPECT_EQ(page->nextCursor, "N");
  EXPECT_TRUE(page->hasMore);

  server.enqueue(Reply{200, {}, R"({"items":null})"});
  // A selector and a filter of the same name are merged, selector first: p1, then p2. With a limit
  // of 0 no limit is sent, unlike the walk's 100.
  auto pods = newClient(server)->ListPodsPage(Context(), PodListOptions{"p1", "t1"},
                                              ListOptions{0, "", {{"placement", {"p2"}}}});
  ASSERT_TRUE(pods) << pods.error().message();
  EXPECT_TRUE(pods->items.empty());
  EXPECT_EQ(targets(server), (std::vector<std::string>{
                                 "/v1/model-placements?cursor=C&limit=5",
                                 "/v1/pods?placement=p1&placement=p2&training=t1",
                             }));
}

} // namespace
} // namespace vantor::client
