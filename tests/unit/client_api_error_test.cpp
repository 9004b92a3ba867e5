/*
 * Checks how an HTTP error reply becomes an Error that carries an ApiError. errorFromResponse
 * takes the status, headers, body and the token to mask. It reads a JSON record if it can, falls
 * back to the body text otherwise, and adds the status to the message. The tests then get the
 * typed part back through asError, statusCode and isNotFound, also after the error has been
 * wrapped.
 */
#include "client/client.h"
#include "client/error_reply.h"

#include <gtest/gtest.h>

namespace vantor::client {
namespace {

// An empty id adds no header at all, so those cases cover a reply without one.
http::Headers withRequestId(std::string id) {
  http::Headers h;
  if (!id.empty()) h.add("X-Request-Id", std::move(id));
  return h;
}

TEST(ClientApiError, MapsReplyBodies) {
  struct Case {
    const char *name;
    int status;
    std::string headerId;
    std::string body;
    std::string text;
    std::string requestId;
  };
  // A request id in the body wins over the header ("b-1" over "h-1"), but an empty one does not.
  // JSON whose "error" is missing or no string is shown as it came, like plain text.
  const Case cases[] = {
      {"plain text is trimmed", 404, "", "  page not found\n", "page not found (HTTP 404)", ""},
      {"empty body", 404, "h-1", "", "HTTP 404", "h-1"},
      {"json record", 409, "h-1", R"({"error":"no capacity","requestId":"b-1"})",
       "no capacity (HTTP 409)", "b-1"},
      {"json without request id", 400, "h-2", R"({"error":"bad","requestId":""})", "bad (HTTP 400)",
       "h-2"},
      {"json without message", 500, "", R"({"code":"x"})", R"({"code":"x"} (HTTP 500))", ""},
      {"json of the wrong shape", 502, "", R"({"error":5})", R"({"error":5} (HTTP 502))", ""},
      {"json array", 500, "", "[1]", "[1] (HTTP 500)", ""},
      {"null", 500, "", "null", "null (HTTP 500)", ""},
  };
  for (const auto &c : cases) {
    Error e = errorFromResponse(c.status, withRequestId(c.headerId), c.body, "");
    EXPECT_EQ(e.message(), c.text) << c.name;
    const ApiError *api = asError(e);
    ASSERT_NE(api, nullptr) << c.name;
    EXPECT_EQ(api->statusCode, c.status) << c.name;
    EXPECT_EQ(api->requestId, c.requestId) << c.name;
  }
}

TEST(ClientApiError, CarriesCodeDetailsAndNoCapacity) {
  // The unknown key "extra" must not make the record unreadable, so that a server may add fields.
  const std::string body = R"({
    "error": "flavor full", "code": "no_capacity", "requestId": "r-9", "extra": true,
    "details": [{"field": "spec.flavor", "reason": "full", "message": "no room"}],
    "noCapacity": {"flavor": "h100-1", "replicas": 2, "reason": "busy",
                   "nextStart": "2026-03-01T10:00:00Z", "slotsPath": "/v1/flavors/h100-1/slots"}
  })";
  Error e = errorFromResponse(409, {}, body, "");
  const ApiError *api = asError(e);
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->code, "no_capacity");
  // A fatal check, because the lines below index the first element.
  ASSERT_EQ(api->details.size(), 1u);
  EXPECT_EQ(api->details[0].field, "spec.flavor");
  EXPECT_EQ(api->details[0].reason, "full");
  EXPECT_EQ(api->details[0].message, "no room");
  ASSERT_TRUE(api->noCapacity.has_value());
  EXPECT_EQ(api->noCapacity->flavor, "h100-1");
  EXPECT_EQ(api->noCapacity->replicas, 2);
  EXPECT_EQ(api->noCapacity->reason, "busy");
  ASSERT_TRUE(api->noCapacity->nextStart.has_value());
  // The time is parsed, not kept as text; formatting it again must give back the same instant.
  EXPECT_EQ(formatRFC3339(*api->noCapacity->nextStart), "2026-03-01T10:00:00Z");
  EXPECT_EQ(api->noCapacity->slotsPath, "/v1/flavors/h100-1/slots");
}

// A server that echoes the request shows the token it received; a failing one may send
// megabytes. Neither reaches the message as it came.
TEST(ClientApiError, MasksTheTokenAndCutsLongTexts) {
  const std::string token = "vt_0123456789abcdef";
  struct Case {
    const char *name;
    std::string headerId;
    std::string body;
    std::string text;
    std::string requestId;
  };
  // The token is masked before the text is cut and counted. In the first case the rest is a line
  // break, 22 characters of "Authorization: Bearer " and "***", so 26 bytes; the final line break
  // is trimmed. The huge body has 4194304 bytes, of which 300 are shown and 4194004 counted.
  const Case cases[] = {
      {"echoed headers", "", "GET /v1/pods\nAuthorization: Bearer " + token + "\n",
       "GET /v1/pods … (26 more bytes) (HTTP 400)", ""},
      {"token in the first line", "", "Authorization: Bearer " + token + " refused",
       "Authorization: Bearer *** refused (HTTP 400)", ""},
      {"json fields", "id-" + token,
       R"({"error":"bad token )" + token + R"(","code":")" + token +
           R"(","details":[{"message":")" + token + R"("}]})",
       "bad token *** (HTTP 400)", "id-***"},
      {"json message of several lines", "", R"({"error":"first\nsecond"})",
       "first … (7 more bytes) (HTTP 400)", ""},
      {"a huge body", "", std::string(4 << 20, 'x'),
       std::string(300, 'x') + " … (4194004 more bytes) (HTTP 400)", ""},
  };
  for (const auto &c : cases) {
    Error e = errorFromResponse(400, withRequestId(c.headerId), c.body, token);
    EXPECT_EQ(e.message(), c.text) << c.name;
    const ApiError *api = asError(e);
    ASSERT_NE(api, nullptr) << c.name;
    EXPECT_EQ(api->requestId, c.requestId) << c.name;
    // The masking must reach the fields of the record too, not just the message, since callers may
    // print them.
    EXPECT_EQ(api->code.find(token), std::string::npos) << c.name;
    for (const auto &detail : api->details)
      EXPECT_EQ(detail.message, "***") << c.name;
  }
}

TEST(ClientApiError, IsFoundThroughWrapping) {
  Error api = errorFromResponse(404, {}, "gone", "");
  // The new text replaces the message, while the cause stays reachable and still answers with its
  // status.
  Error wrapped = Error::wrap("placement x: gone (HTTP 404)", api);
  EXPECT_EQ(statusCode(wrapped), 404);
  EXPECT_TRUE(isNotFound(wrapped));
  EXPECT_FALSE(isNotFound(errorFromResponse(410, {}, "", "")));

  Error other("plain failure");
  EXPECT_EQ(asError(other), nullptr);
  // 0 stands for an error that carries no HTTP status.
  EXPECT_EQ(statusCode(other), 0);
  EXPECT_FALSE(isNotFound(other));
}

} // namespace
} // namespace vantor::client
