/*
 * Covers the clean-up of a domain's host name and the validation of a whole Domain.
 * normalizeDomainHost trims, lowercases and drops a trailing dot; validate accepts a host that is
 * only valid after such a clean-up, yet quotes it in errors exactly as it was given. The host is
 * checked first and then the products, and the first fault found is the one reported.
 */
#include "apitypes/domain_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

TEST(NormalizeDomainHost, TrimsLowercasesAndDropsOneTrailingDot) {
  struct Case {
    std::string input, want;
  };
  // Only one dot goes: "ai.example.com.." keeps the other, so a doubled dot is not hidden.
  const Case cases[] = {
      {" AI.Example.COM. ", "ai.example.com"},
      {"\tchat.example.org\n", "chat.example.org"},
      {"ai.example.com..", "ai.example.com."},
      {"ai.example.com", "ai.example.com"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(normalizeDomainHost(c.input), c.want) << c.input;
}

// The product list is empty by default, which is valid, so a failure in the host tests comes from
// the host alone.
Domain domain(std::string host, std::vector<std::string> products = {}) {
  Domain d;
  d.host = std::move(host);
  d.products = std::move(products);
  return d;
}

// Expects the host as the caller wrote it, not its normalized form.
std::string notDNS(const std::string &host) {
  return "host \"" + host + "\" is not a DNS name (lowercase labels, at least two)";
}

TEST(ValidateDomain, HostMustBeASubdomain) {
  const std::string label(49, 'a');
  // Five labels of 49 make 245 characters, five dots bring 250 and "com" 253, the longest a DNS
  // name may be. Each label stays under the DNS limit of 63, so only the total length is tested.
  const std::string longest =
      label + "." + label + "." + label + "." + label + "." + label + ".com";
  ASSERT_EQ(longest.size(), 253u);

  struct Case {
    std::string host, message; // empty message: valid
  };
  // Adding one x to the longest host turns the last label into "comx", which is still all letters,
  // so the length of 254 is the only fault. " Example.COM. " is recognised as a zone after the
  // clean-up, but its message keeps the spaces and capitals.
  const Case cases[] = {
      {"ai.example.com", ""},
      {" AI.Example.COM. ", ""},
      {"a-1.b2.example.co", ""},
      {longest, ""},
      {longest + "x", notDNS(longest + "x")},
      {"example.com",
       "host \"example.com\": bind a subdomain (ai.example.com), not the zone itself"},
      {" Example.COM. ",
       "host \" Example.COM. \": bind a subdomain (ai.example.com), not the zone itself"},
      {"localhost", notDNS("localhost")},
      {"", notDNS("")},
      {"-ai.example.com", notDNS("-ai.example.com")},
      {"ai-.example.com", notDNS("ai-.example.com")},
      {"ai_x.example.com", notDNS("ai_x.example.com")},
      {"ai..example.com", notDNS("ai..example.com")},
      {"ai.example.c", notDNS("ai.example.c")},
      {"ai.example.1com", notDNS("ai.example.1com")},
      {"ai.example.com/x", notDNS("ai.example.com/x")},
      {"ai.exämple.com", notDNS("ai.exämple.com")},
  };
  for (const Case &c : cases) {
    auto status = validate(domain(c.host));
    if (c.message.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // status that holds none.
      EXPECT_TRUE(status) << c.host << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.host;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }
}

TEST(ValidateDomain, ProductsKnownAndEachOnce) {
  struct Case {
    std::vector<std::string> products;
    std::string message; // empty: valid
  };
  // Products are judged in order, and names are case-sensitive. With code, code, api the repeat
  // comes first and is reported; with code, api, code the unknown api is met before the second
  // code.
  const Case cases[] = {
      {{}, ""},
      {{"inference", "portal", "chat", "code"}, ""},
      {{"chat", "chat"}, "product \"chat\" twice"},
      {{"api"}, "product \"api\": one of inference, portal, chat, code"},
      {{"Chat"}, "product \"Chat\": one of inference, portal, chat, code"},
      {{"code", "code", "api"}, "product \"code\" twice"},
      {{"code", "api", "code"}, "product \"api\": one of inference, portal, chat, code"},
  };
  for (const Case &c : cases) {
    auto status = validate(domain("ai.example.com", c.products));
    if (c.message.empty()) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.message;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }

  // The host is judged before the products.
  auto both = validate(domain("example.com", {"api"}));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message(),
            "host \"example.com\": bind a subdomain (ai.example.com), not the zone itself");
}

} // namespace
} // namespace vantor::apitypes
