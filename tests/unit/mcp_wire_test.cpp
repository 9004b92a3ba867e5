/*
 * Pins down the JSON-RPC line format on both sides: decodeRequest turns one input line into id,
 * method and optional params, and encodeResult, encodeError and encodeJSON write text back. The id
 * travels as raw JSON text from decoding to encoding, so a reply can repeat it exactly. Expected
 * strings are compared byte for byte, so key order, escaping and spacing are part of the contract.
 */
#include "mcp/wire.h"

#include <gtest/gtest.h>

namespace vantor::mcp {
namespace {

TEST(McpWireTest, KeepsTheIdAsTheClientWroteIt) {
  struct Case {
    std::string line;
    std::optional<std::string> id;
  };
  // Going through a number type would lose several of these: 1.0 could come back as 1, 1e2 as 100,
  // and the 30-digit id fits neither 64 bits nor a double. An explicit null gives the text "null",
  // while a missing id gives nullopt; an id nested in params does not count.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", "7"},
      {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", R"("abc")"},
      {R"({"id":1.0,"method":"ping"})", "1.0"},
      {R"({"id":1e2,"method":"ping"})", "1e2"},
      {R"({"id":"\u0041\"}","method":"ping"})", R"("\u0041\"}")"},
      {R"({"id":123456789012345678901234567890,"method":"ping"})",
       "123456789012345678901234567890"},
      {R"({"id":null,"method":"ping"})", "null"},
      {R"({"id":{"a":["}",{"b":"]"}]},"method":"ping"})", R"({"a":["}",{"b":"]"}]})"},
      {R"(  { "method" : "ping" , "id" :  -3 , "params":{} } )", "-3"},
      // A key written with an escape is the same key; the last of two wins.
      {R"({"\u0069d":5,"method":"ping"})", "5"},
      {R"({"id":1,"id":2,"method":"ping"})", "2"},
      {R"({"method":"notifications/initialized"})", std::nullopt},
      {R"({"params":{"id":9},"method":"x"})", std::nullopt},
  };
  for (const Case &c : cases) {
    auto request = decodeRequest(c.line);
    ASSERT_TRUE(request) << c.line << ": " << request.error().message();
    EXPECT_EQ(request->id, c.id) << c.line;
  }
}

TEST(McpWireTest, ReadsMethodAndParams) {
  auto request = decodeRequest(R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                               R"("params":{"name":"t","arguments":{"b":1,"a":2}}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "tools/call");
  ASSERT_TRUE(request->params);
  // b stays ahead of a, so params keep the order of the input instead of being sorted.
  EXPECT_EQ(request->params->dump(), R"({"name":"t","arguments":{"b":1,"a":2}})");

  auto bare = decodeRequest(R"({"id":1,"method":"ping"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->params);
}

TEST(McpWireTest, RejectsWhatIsNoRequest) {
  for (const char *line : {"not json", "{\"id\":1,", "[1,2]", "null", "42",
                           R"({"id":1,"method":5})", R"({"id":1,"jsonrpc":2,"method":"ping"})"}) {
    auto request = decodeRequest(line);
    ASSERT_FALSE(request) << line;
    EXPECT_FALSE(request.error().message().empty()) << line;
  }
  EXPECT_EQ(decodeRequest(R"({"id":1,"method":5})").error().message(),
            "method: expected string, got number");
}

TEST(McpWireTest, WritesResponsesAsOneCompactLine) {
  Json result = Json::object();
  result["b"] = "<a & b>";
  result["a"] = Json::array({1, 2.5});
  EXPECT_EQ(encodeResult("1", Json::object()).value(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  // The id is inserted as given, so a string id must bring its own quotes.
  EXPECT_EQ(encodeResult(R"("x")", result).value(),
            R"({"jsonrpc":"2.0","id":"x","result":{"b":"\u003ca \u0026 b\u003e","a":[1,2.5]}})");
  EXPECT_EQ(encodeError(kNullId, RpcError{kParseError, "parse error: bad \"line\""}),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)"
            R"("message":"parse error: bad \"line\""}})");
}

TEST(McpWireTest, EncodesIndentedAndReplacesBrokenText) {
  Json value = Json::object();
  // The explicit length counts three ASCII bytes plus the first two of a three-byte sequence; both
  // stray bytes together become one U+FFFD.
  value["log"] = std::string("ok \xE2\x82", 5); // a character cut in half
  value["list"] = Json::array();
  EXPECT_EQ(encodeJSON(value, 2).value(), "{\n  \"log\": \"ok \xEF\xBF\xBD\",\n  \"list\": []\n}");
}

} // namespace
} // namespace vantor::mcp
