#include "cli/identity/sso.h"

#include <gtest/gtest.h>

#include <deque>

namespace vantor::cli {
namespace {

using Clock = WebClient::Clock;
using std::chrono::seconds;

apitypes::SSOInfo provider() {
  apitypes::SSOInfo p;
  p.issuer = "https://id.example/app";
  p.clientID = "vantor cli";
  p.deviceAuthorizationEndpoint = "https://id.example/device";
  p.tokenEndpoint = "https://id.example/token";
  return p;
}

// A provider that answers from a list and a clock that moves only when the poll waits.
struct FakeProvider {
  struct Post {
    std::string url, form;
  };
  std::deque<Result<http::Response>> replies;
  std::vector<Post> posts;
  std::vector<long> waits; // seconds
  Clock::time_point now{};

  WebClient client() {
    WebClient web;
    web.postForm = [this](const Context &, const std::string &url, const std::string &form) {
      posts.push_back({url, form});
      Result<http::Response> reply = replies.front();
      replies.pop_front();
      return reply;
    };
    web.wait = [this](const Context &context, Clock::duration duration) {
      waits.push_back(std::chrono::duration_cast<seconds>(duration).count());
      now += duration;
      return !context.done();
    };
    web.now = [this] { return now; };
    return web;
  }
  void reply(int status, std::string body) {
    http::Response response;
    response.status = status;
    response.body = std::move(body);
    replies.push_back(std::move(response));
  }
};

TEST(StartDeviceFlow, PostsTheClientAndScopeAndReadsTheGrant) {
  FakeProvider idp;
  idp.reply(200, R"({"device_code":"dc","user_code":"AB-CD","verification_uri":"https://id/v",
                     "expires_in":600,"extra":true})");
  const auto grant = startDeviceFlow(Context(), idp.client(), provider());
  ASSERT_TRUE(grant) << grant.error().message();
  ASSERT_EQ(idp.posts.size(), 1u);
  EXPECT_EQ(idp.posts[0].url, "https://id.example/device");
  EXPECT_EQ(idp.posts[0].form, "client_id=vantor+cli&scope=openid+profile+email");
  EXPECT_EQ(grant->device_code, "dc");
  EXPECT_EQ(grant->user_code, "AB-CD");
  EXPECT_EQ(grant->verification_uri, "https://id/v");
  EXPECT_EQ(grant->expires_in, 600);
  EXPECT_EQ(grant->interval, 5); // absent means 5
}

TEST(StartDeviceFlow, Failures) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {400, "  {\"error\":\"invalid_client\"}\n",
       "device authorization failed (HTTP 400): {\"error\":\"invalid_client\"}"},
      {200, R"({"device_code":"dc"})", "device authorization: incomplete response"},
      {200, R"({"user_code":"u","interval":-3})", "device authorization: incomplete response"},
  };
  for (const Case &c : cases) {
    FakeProvider idp;
    idp.reply(c.status, c.body);
    const auto grant = startDeviceFlow(Context(), idp.client(), provider());
    ASSERT_FALSE(grant) << c.body;
    EXPECT_EQ(grant.error().message(), c.error);
  }
  FakeProvider idp;
  idp.reply(200, "<html>");
  EXPECT_FALSE(startDeviceFlow(Context(), idp.client(), provider()));
}

DeviceGrant grant(std::int64_t interval, std::int64_t expiresIn) {
  DeviceGrant g;
  g.device_code = "dc 1";
  g.user_code = "U";
  g.interval = interval;
  g.expires_in = expiresIn;
  return g;
}

TEST(PollDeviceToken, SlowDownAddsFiveSecondsEachTime) {
  FakeProvider idp;
  idp.reply(400, R"({"error":"slow_down"})");
  idp.reply(400, R"({"error":"authorization_pending"})");
  idp.reply(400, R"({"error":"slow_down"})");
  idp.reply(200, R"({"access_token":"at-1","token_type":"Bearer"})");
  const auto token = pollDeviceToken(Context(), idp.client(), grant(5, 0), provider());
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(*token, "at-1");
  EXPECT_EQ(idp.waits, (std::vector<long>{5, 10, 10, 15}));
  EXPECT_EQ(idp.posts[0].url, "https://id.example/token");
  EXPECT_EQ(idp.posts[0].form, "client_id=vantor+cli&device_code=dc+1&grant_type=urn%3Aietf%3A"
                               "params%3Aoauth%3Agrant-type%3Adevice_code");
}

TEST(PollDeviceToken, NetworkFailuresAreRetriedSilently) {
  FakeProvider idp;
  idp.replies.push_back(fail("connection refused"));
  idp.reply(200, R"({"access_token":"at-2"})");
  const auto token = pollDeviceToken(Context(), idp.client(), grant(1, 0), provider());
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, "at-2");
  EXPECT_EQ(idp.posts.size(), 2u);
}

TEST(PollDeviceToken, ExpiryIsCheckedBeforeEachPoll) {
  FakeProvider idp;
  for (int i = 0; i < 3; ++i)
    idp.reply(400, R"({"error":"authorization_pending"})");
  const auto token = pollDeviceToken(Context(), idp.client(), grant(4, 10), provider());
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message(), "device code expired - start the login again");
  EXPECT_EQ(idp.posts.size(), 2u); // at 4 s and 8 s; at 12 s the code is gone
}

TEST(PollDeviceToken, RefusalsAndOddReplies) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {400, R"({"error":"access_denied"})", "login access_denied"},
      {400, R"({"error":"expired_token","error_description":"x"})", "login expired_token"},
      {502, " bad gateway \n", "token endpoint: HTTP 502: bad gateway"},
      {200, "{}", "token endpoint: HTTP 200: {}"},
  };
  for (const Case &c : cases) {
    FakeProvider idp;
    idp.reply(c.status, c.body);
    const auto token = pollDeviceToken(Context(), idp.client(), grant(1, 0), provider());
    ASSERT_FALSE(token) << c.body;
    EXPECT_EQ(token.error().message(), c.error);
  }
}

TEST(PollDeviceToken, ACancelledContextEndsTheWait) {
  FakeProvider idp;
  const Context context = Context().withCancel();
  context.cancel();
  const auto token = pollDeviceToken(context, idp.client(), grant(5, 0), provider());
  ASSERT_FALSE(token);
  EXPECT_TRUE(errors::is(token.error(), Context::canceledError()));
  EXPECT_TRUE(idp.posts.empty());
}

TEST(ProviderLabel, DisplayNameThenTenantThenIssuer) {
  apitypes::SSOInfo p;
  p.issuer = "https://id/x";
  EXPECT_EQ(providerLabel(p), "https://id/x");
  p.tenant = "acme";
  EXPECT_EQ(providerLabel(p), "acme");
  p.displayName = "ACME Login";
  EXPECT_EQ(providerLabel(p), "ACME Login");
}

TEST(PickSSOProvider, NoneOrOneNeedNoQuestion) {
  apitypes::SSOInfo empty;
  const auto none = pickSSOProvider(empty, Context());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no identity provider on offer");

  apitypes::SSOInfo listed;
  listed.issuer = "https://outer";
  listed.providers = {provider()};
  const auto one = pickSSOProvider(listed, Context());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->issuer, "https://id.example/app"); // the list wins over the outer record
}

} // namespace
} // namespace vantor::cli
