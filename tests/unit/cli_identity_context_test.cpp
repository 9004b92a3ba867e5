#include "cli/identity/context.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

Config twoContexts() {
  Config config;
  config.currentContext = "dev";
  config.contexts["dev"] = {"http://127.0.0.1:8080", "tok-dev", ""};
  config.contexts["prod"] = {"https://user:pw@api.example.com", "tok-prod", "/etc/ca.pem"};
  config.logTimeFormat = "kitchen";
  return config;
}

TEST(ContextSummary, MarksTheActiveOneAndHidesPasswords) {
  const auto summaries = summarizeContexts(twoContexts());
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].name, "dev");
  EXPECT_TRUE(summaries[0].active);
  EXPECT_EQ(summaries[1].server, "https://user:xxxxx@api.example.com");
  EXPECT_EQ(summaries[1].certificateAuthority, "/etc/ca.pem");
  EXPECT_FALSE(summaries[1].active);
}

TEST(RenameContext, MovesTheEntryAndTheActiveMark) {
  Config config = twoContexts();
  ASSERT_TRUE(renameContext(config, "dev", "local"));
  EXPECT_EQ(config.currentContext, "local");
  EXPECT_EQ(config.contexts.count("dev"), 0u);
  EXPECT_EQ(config.contexts.at("local").token, "tok-dev");
  EXPECT_EQ(config.logTimeFormat, "kitchen");

  ASSERT_TRUE(renameContext(config, "prod", "live"));
  EXPECT_EQ(config.currentContext, "local");
}

TEST(RenameContext, RefusesUnknownTakenAndEmptyNames) {
  Config config = twoContexts();
  auto unknown = renameContext(config, "stage", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "context \"stage\" not found in config");
  auto taken = renameContext(config, "dev", "prod");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(),
            "context \"prod\" already exists - delete it first (vantor context delete prod)");
  EXPECT_FALSE(renameContext(config, "dev", ""));
  EXPECT_EQ(config.contexts.size(), 2u);
  EXPECT_EQ(config.contexts.at("prod").token, "tok-prod");
}

TEST(DropTokens, EmptiesOnlyTheNamedTokensAndReportsThem) {
  Config config = twoContexts();
  config.contexts["bare"] = {"https://b", "", ""};
  EXPECT_EQ(dropTokens(config, {"prod", "bare", "ghost"}), std::vector<std::string>{"prod"});
  EXPECT_EQ(config.contexts.at("prod").token, "");
  EXPECT_EQ(config.contexts.at("prod").server, "https://user:pw@api.example.com");
  EXPECT_EQ(config.contexts.at("dev").token, "tok-dev");
}

} // namespace
} // namespace vantor::cli
