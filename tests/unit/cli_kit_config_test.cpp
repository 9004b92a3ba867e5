#include "cli/kit/config.h"
#include "cli/kit/state.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(ConfigCodec, WritesKeysInOrderWithSortedContextsAndFourSpaces) {
  Config config;
  config.currentContext = "prod";
  config.logTimeFormat = "local";
  config.contexts["prod"] = {"https://api.example.com", "secret", ""};
  config.contexts["dev"] = {"http://127.0.0.1:8080", "", ""};
  EXPECT_EQ(encodeConfig(config), "currentContext: prod\n"
                                  "contexts:\n"
                                  "    dev:\n"
                                  "        server: http://127.0.0.1:8080\n"
                                  "    prod:\n"
                                  "        server: https://api.example.com\n"
                                  "        token: secret\n"
                                  "logTimeFormat: local\n");
}

TEST(ConfigCodec, QuotesValuesThatWouldReadBackAsOtherTypes) {
  Config config;
  config.contexts["1"] = {"https://x", "123", ""};
  config.logTimeFormat = "15:04:05";
  const std::string text = encodeConfig(config);
  EXPECT_NE(text.find("    \"1\":\n"), std::string::npos) << text;
  EXPECT_NE(text.find("token: \"123\"\n"), std::string::npos) << text;
  auto back = decodeConfig(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->contexts.at("1").token, "123");
  EXPECT_EQ(back->logTimeFormat, "15:04:05");
}

TEST(ConfigCodec, ReadsWhatItWritesAndIgnoresUnknownKeys) {
  auto config = decodeConfig("currentContext: a\nextra: [1, 2]\ncontexts:\n  a:\n    server: "
                             "http://h\n    token: t\n    other: x\n");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->currentContext, "a");
  EXPECT_EQ(config->contexts.at("a").server, "http://h");
  EXPECT_EQ(config->contexts.at("a").token, "t");
}

TEST(ConfigCodec, EmptyAndBrokenDocuments) {
  auto empty = decodeConfig("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->contexts.empty());

  struct Case {
    const char *text;
    const char *messageStart;
  } cases[] = {
      {"contexts: [\n", "yaml: line "},
      {"contexts:\n  - a\n", "yaml: line 2: contexts is not a mapping"},
      {"- just a list\n", "yaml: line 1: the file is not a mapping"},
  };
  for (const auto &c : cases) {
    auto config = decodeConfig(c.text);
    ASSERT_FALSE(config) << c.text;
    EXPECT_EQ(config.error().message().rfind(c.messageStart, 0), 0u)
        << c.text << " -> " << config.error().message();
  }
}

TEST(ConfigContexts, AddingKeepsOthersAndBecomesCurrent) {
  Config config;
  config.logTimeFormat = "utc";
  addContext(config, "a", "https://a.example/", "ta");
  addContext(config, "b", "https://b.example", "");
  EXPECT_EQ(config.currentContext, "b");
  EXPECT_EQ(config.contexts.at("a").server, "https://a.example");
  EXPECT_EQ(config.logTimeFormat, "utc");
  EXPECT_EQ(encodeConfig(config).find("token: \n"), std::string::npos);
}

TEST(ConfigContexts, TheCertificateAuthorityIsWrittenReadAndKeptWhenSavedAgain) {
  const std::string text = "contexts:\n"
                           "    private:\n"
                           "        server: https://vantor.corp.example\n"
                           "        token: t1\n"
                           "        certificate-authority: /etc/corp/ca.pem\n";
  auto config = decodeConfig(text);
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->contexts.at("private").certificateAuthority, "/etc/corp/ca.pem");
  addContext(*config, "private", "https://vantor.corp.example", "t2");
  const ContextEntry &saved = config->contexts.at("private");
  EXPECT_EQ(saved.token, "t2");
  EXPECT_EQ(saved.certificateAuthority, "/etc/corp/ca.pem");
  EXPECT_EQ(encodeConfig(*config), "currentContext: private\n"
                                   "contexts:\n"
                                   "    private:\n"
                                   "        server: https://vantor.corp.example\n"
                                   "        token: t2\n"
                                   "        certificate-authority: /etc/corp/ca.pem\n");
}

TEST(ConfigPermissions, AnyAccessByGroupOrOthersExposesTheTokens) {
  struct Case {
    unsigned mode;
    bool exposed;
  };
  const Case cases[] = {{0600, false}, {0400, false}, {0700, false}, {0640, true},
                        {0604, true},  {0620, true},  {0601, true},  {0100644, true}};
  for (const auto &c : cases)
    EXPECT_EQ(exposesTokens(c.mode), c.exposed) << std::oct << c.mode;
  EXPECT_EQ(exposedModeProblem("/h/config.yaml", 0100644),
            "/h/config.yaml has mode 0644: other users can read the tokens in it");
}

// Files written before keys lost their user information still read, under the bare URL; the
// password stays out of every key written from them.
TEST(StateCodec, KeysServersWithoutUserinfo) {
  const std::string older = R"({"servers": {
    "http://u:pw@h:1": {"version": "v1", "checkedAt": "2026-12-15T10:00:00Z"},
    "http://h:1": {"version": "v2", "checkedAt": "2026-12-16T10:00:00Z"},
    "https://k:pw@other": {"version": "v3", "checkedAt": "2026-12-01T10:00:00Z"},
    "http://v:pw@h:1": {"version": "v0", "checkedAt": "2026-12-14T10:00:00Z"}
  }})";
  const ServerStates servers = decodeState(older);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers.at("http://h:1").version, "v2") << "the later check wins";
  EXPECT_EQ(servers.at("https://other").version, "v3");
  EXPECT_EQ(encodeState(servers).find("pw"), std::string::npos);
  EXPECT_EQ(serverKey("https://u:pw@api.example.com/x"), "https://api.example.com/x");
}

TEST(StateCodec, TwoSpaceIndentNoTrailingNewlineAndTolerantReading) {
  ServerStates servers;
  auto checked = parseRFC3339("2026-12-15T10:00:00.5+01:00");
  ASSERT_TRUE(checked);
  servers["http://h?a=1&b=2"] = {"v0.58.0", *checked};
  EXPECT_EQ(encodeState(servers), "{\n"
                                  "  \"servers\": {\n"
                                  "    \"http://h?a=1\\u0026b=2\": {\n"
                                  "      \"version\": \"v0.58.0\",\n"
                                  "      \"checkedAt\": \"2026-12-15T10:00:00.5+01:00\"\n"
                                  "    }\n"
                                  "  }\n"
                                  "}");
  auto back = decodeState(encodeState(servers));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.begin()->second.version, "v0.58.0");
  EXPECT_EQ(back.begin()->second.checkedAt, checked);

  for (const char *broken : {"", "{", "[]", "{\"servers\": 3}", "{\"servers\": {\"a\": 1}}"}) {
    EXPECT_TRUE(decodeState(broken).empty()) << broken;
  }
}

} // namespace
} // namespace vantor::cli
