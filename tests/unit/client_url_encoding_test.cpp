/*
 * Checks the escaping of path segments and query components and the assembly of whole queries.
 * Paths and queries follow different rules, so each has its own table of inputs. The later tests
 * build on the query rules: encodeQuery joins the escaped pairs, and withQuery attaches the result
 * to a path.
 */
#include "client/url_encoding.h"

#include <gtest/gtest.h>

namespace vantor::client {
namespace {

TEST(ClientUrlEncoding, PathSegments) {
  struct Case {
    const char *segment;
    const char *want;
  };
  // The characters $&+:=@ stay as they are in a path segment, though queryEscape encodes them.
  // Text outside ASCII is escaped byte by byte, so one two-byte character gives two escapes.
  const Case cases[] = {
      {"my-qwen_2.5~x", "my-qwen_2.5~x"},
      {"my qwen", "my%20qwen"},
      {"org/model", "org%2Fmodel"},
      {"a;b,c?d", "a%3Bb%2Cc%3Fd"},
      {"$&+:=@", "$&+:=@"},
      {"100%#*'()!\"<>", "100%25%23%2A%27%28%29%21%22%3C%3E"},
      {"\xC3\xBC\t\n", "%C3%BC%09%0A"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pathEscape(c.segment), c.want) << c.segment;
  // Only the name is escaped; the slashes of the collection path remain.
  EXPECT_EQ(itemPath("/v1/model-placements", "my qwen/1"), "/v1/model-placements/my%20qwen%2F1");
}

TEST(ClientUrlEncoding, QueryComponents) {
  struct Case {
    const char *text;
    const char *want;
  };
  const Case cases[] = {
      {"1h0m0s", "1h0m0s"},
      {"-_.~", "-_.~"},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"x/y?z=1&w", "x%2Fy%3Fz%3D1%26w"},
      {"$,:;@", "%24%2C%3A%3B%40"},
      {"model,day", "model%2Cday"},
      {"2026-03-01T10:30:45Z", "2026-03-01T10%3A30%3A45Z"},
      {"*'()!%", "%2A%27%28%29%21%25"},
      {"\xC3\xBC", "%C3%BC"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(queryEscape(c.text), c.want) << c.text;
}

TEST(ClientUrlEncoding, QueriesAreSortedByKeyAndKeepValueOrder) {
  // Keys are sorted, but 2 stays ahead of 1 because values keep their order. A key without values
  // adds nothing.
  const QueryValues values{{"b", {"2", "1"}}, {"a b", {"x y"}}, {"a", {"&"}}, {"empty", {}}};
  EXPECT_EQ(encodeQuery(values), "a=%26&a+b=x+y&b=2&b=1");
  EXPECT_EQ(encodeQuery({}), "");
}

TEST(ClientUrlEncoding, WithQueryAppendsAfterQuestionMarkOrAmpersand) {
  const QueryValues limit{{"limit", {"100"}}};
  EXPECT_EQ(withQuery("/v1/pods", limit), "/v1/pods?limit=100");
  EXPECT_EQ(withQuery("/v1/models?scope=own", limit), "/v1/models?scope=own&limit=100");
  EXPECT_EQ(withQuery("/v1/pods", {}), "/v1/pods");
  // The map is not empty but encodes to nothing, so no lone "?" may be left behind.
  EXPECT_EQ(withQuery("/v1/pods", {{"placement", {}}}), "/v1/pods");
}

TEST(ClientUrlEncoding, SetIfNotEmptySkipsEmptyValues) {
  QueryValues query{{"from", {"old"}}};
  // Replaces the old value instead of adding a second one.
  setIfNotEmpty(query, "from", "2026-01-01");
  setIfNotEmpty(query, "to", "");
  EXPECT_EQ(encodeQuery(query), "from=2026-01-01");
}

} // namespace
} // namespace vantor::client
