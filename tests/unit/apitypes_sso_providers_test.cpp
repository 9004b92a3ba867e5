/*
 * Checks how allProviders turns an optional sign-on record into a flat list: the nested list if
 * there is one, else the record itself, else nothing.
 */
#include "apitypes/sso_providers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

SSOInfo provider(std::string issuer, std::string clientID = "", std::string displayName = "") {
  SSOInfo info;
  info.issuer = std::move(issuer);
  info.clientID = std::move(clientID);
  info.displayName = std::move(displayName);
  return info;
}

// Reduces records to their issuers, so that one comparison checks both content and order.
std::vector<std::string> issuers(const std::vector<SSOInfo> &providers) {
  std::vector<std::string> out;
  for (const SSOInfo &p : providers)
    out.push_back(p.issuer);
  return out;
}

TEST(AllProviders, ListElseTheRecordItselfElseNone) {
  const SSOInfo corp = provider("https://id.corp.example", "vantor");
  const SSOInfo partner = provider("https://login.partner.example", "", "Partner");

  // A record without an issuer does not count as a provider, even when it has a client ID such as
  // orphan.
  EXPECT_TRUE(allProviders(std::nullopt).empty());
  EXPECT_TRUE(allProviders(SSOInfo{}).empty());
  EXPECT_TRUE(allProviders(provider("", "orphan")).empty());

  // A list wins over the outer fields, in its order.
  SSOInfo listed = corp;
  // The outer fields still describe corp, which is also second in the list. If they were added to
  // the result, it would have three entries.
  listed.providers = {partner, corp};
  EXPECT_EQ(issuers(allProviders(listed)),
            (std::vector<std::string>{"https://login.partner.example", "https://id.corp.example"}));

  // A single provider comes back as itself, with all its fields.
  auto single = allProviders(corp);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].issuer, corp.issuer);
  EXPECT_EQ(single[0].clientID, "vantor");
  EXPECT_TRUE(single[0].providers.empty());
}

} // namespace
} // namespace vantor::apitypes
