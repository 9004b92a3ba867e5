#include "cli/identity/domain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vantor::cli {
namespace {

using apitypes::Domain;

Domain pending() {
  Domain domain;
  domain.host = "ai.example.com";
  domain.products = {"inference", "chat"};
  domain.target = "acme.cname.vantor.example";
  domain.records = {"ai.example.com CNAME acme.cname.vantor.example",
                    "chat.ai.example.com CNAME acme.cname.vantor.example."};
  return domain;
}

TEST(DomainText, PendingDomainWithItsRecordsToSet) {
  Domain domain = pending();
  domain.problem = "no CNAME yet";
  EXPECT_EQ(domainText(domain), "host:      ai.example.com\n"
                                "products:  inference, chat\n"
                                "state:     pending CNAME\n"
                                "target:    acme.cname.vantor.example\n"
                                "problem:   no CNAME yet\n");
  EXPECT_EQ(dnsInstructions(domain, "ai.example.com"),
            "\nset at your DNS:\n"
            "  ai.example.com CNAME acme.cname.vantor.example.\n"
            "  chat.ai.example.com CNAME acme.cname.vantor.example.\n"
            "then check with: vantor domain get ai.example.com\n")
      << "every record absolute, none with two dots";
}

TEST(DomainText, VerifiedDomainShowsWhenAndNoInstructions) {
  const char *saved = std::getenv("TZ");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TZ", "Europe/Berlin", 1);

  Domain domain = pending();
  domain.verified = true;
  EXPECT_EQ(domainState(domain), "verified");
  domain.verifiedAt = *parseRFC3339("2025-03-01T08:15:59Z");
  domain.hosts = {"ai.example.com", "chat.ai.example.com"};
  domain.note = "certificate issued";
  domain.target.clear();
  EXPECT_EQ(domainText(domain), "host:      ai.example.com\n"
                                "products:  inference, chat\n"
                                "state:     verified 2025-03-01 09:15\n"
                                "target:    -\n"
                                "serving:   ai.example.com, chat.ai.example.com\n"
                                "note:      certificate issued\n");
  EXPECT_EQ(dnsInstructions(domain, "ai.example.com"), "");

  if (previous)
    setenv("TZ", previous->c_str(), 1);
  else
    unsetenv("TZ");
}

} // namespace
} // namespace vantor::cli
