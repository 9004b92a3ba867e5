#include "http/url.h"

#include <gtest/gtest.h>

namespace vantor::http {
namespace {

TEST(HttpUrl, ParsesAbsoluteUrlsWithHost) {
  struct Case {
    std::string url;
    std::string scheme, host, port, path;
  };
  const Case cases[] = {
      {"https://api.vantor.ai", "https", "api.vantor.ai", "", "/"},
      {"http://127.0.0.1:8080/prefix", "http", "127.0.0.1", "8080", "/prefix"},
      {"HTTPS://Example.COM/a/b?x=1", "https", "Example.COM", "", "/a/b"},
      {"http://[::1]:9/", "http", "[::1]", "9", "/"},
  };
  for (const auto &c : cases) {
    auto parts = parseUrl(c.url);
    ASSERT_TRUE(parts) << c.url << ": " << parts.error().message();
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
}

TEST(HttpUrl, RejectsTextWithoutSchemeOrHost) {
  for (const char *url : {"api.vantor.ai", "localhost:8080", "/v1", "http://", "file:///tmp/x",
                          "http://exa mple.com", ""}) {
    EXPECT_FALSE(parseUrl(url)) << url;
  }
}

// Shown, the password gives way to "xxxxx"; stored, the whole user information goes.
TEST(HttpUrl, RedactsThePasswordAndDropsTheUserinfo) {
  struct Case {
    std::string in, redacted, bare;
  };
  const Case cases[] = {
      {"https://u:p@h/x?q=a:b@c", "https://u:xxxxx@h/x?q=a:b@c", "https://h/x?q=a:b@c"},
      {"http://user:p%40ss@127.0.0.1:8080", "http://user:xxxxx@127.0.0.1:8080",
       "http://127.0.0.1:8080"},
      {"https://a@b:c@h#f@g", "https://a@b:xxxxx@h#f@g", "https://h#f@g"},
      {"https://u@h/x", "https://u@h/x", "https://h/x"},
      {"https://:p@h", "https://:xxxxx@h", "https://h"},
      {"https://h/x@y", "https://h/x@y", "https://h/x@y"},
      {"https://h?x=u:p@y", "https://h?x=u:p@y", "https://h?x=u:p@y"},
      {"h:p@x", "h:p@x", "h:p@x"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(redactUrl(c.in), c.redacted) << c.in;
    EXPECT_EQ(withoutUserinfo(c.in), c.bare) << c.in;
  }
}

} // namespace
} // namespace vantor::http
