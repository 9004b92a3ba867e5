#include "http/secret_destination.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::http {
namespace {

TEST(SecretDestination, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://gateway.example.com/v1", true},
      {"HTTPS://gateway.example.com/v1", true},
      {"http://127.0.0.1:8080/v1", true},
      {"http://127.255.0.9/v1", true},
      {"http://localhost:4000/v1", true},
      {"http://LocalHost/v1", true},
      {"http://[::1]:4000/v1", true},
      {"http://gateway.example.com/v1", false},
      {"http://10.0.0.1/v1", false},
      {"http://128.0.0.1/v1", false},
      {"http://localhost.example.com/v1", false},
      {"http://127.0.0.1.nip.io/v1", false},
      {"http://[::2]/v1", false},
      {"http://[::ffff:10.0.0.1]/v1", false},
      {"ftp://127.0.0.1/v1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(checkSecretDestination(c.url, "the key").has_value(), c.allowed);
  }
}

TEST(SecretDestination, TheRefusalNamesTheUrlWithoutItsPassword) {
  auto refused = checkSecretDestination("http://user:pw@gw.example.com/v1", "the gateway API key");
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message(),
      "refusing to send the gateway API key to \"http://user:xxxxx@gw.example.com/v1\": plain "
      "http to another machine - use https");

  auto invalid = checkSecretDestination("gateway", "the gateway API key");
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(
      invalid.error().message().starts_with("the gateway API key: invalid URL \"gateway\": "))
      << invalid.error().message();
}

TEST(SecretDestination, LoopbackHosts) {
  for (const char *host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"})
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  for (const char *host : {"", "0.0.0.0", "::", "127.1", "example.com", "[127.0.0.1]", "::1:2"})
    EXPECT_FALSE(isLoopbackHost(host)) << host;
}

} // namespace
} // namespace vantor::http
