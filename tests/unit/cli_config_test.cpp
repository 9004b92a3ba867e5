/*
 * Tests the two files the command line tool keeps, the YAML config with its contexts and the JSON
 * state per server. Both codecs are checked for their exact written form and by reading text back.
 * They differ on broken input: decodeConfig returns an error with the line, while decodeState just
 * gives an empty map.
 */
#include "cli/config.h"
#include "cli/state.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

// The contexts are inserted as prod, dev and written as dev, prod, so the output does not depend
// on insertion order. The empty token of dev gets no line.
TEST(ConfigCodec, WritesKeysInOrderWithSortedContextsAndFourSpaces) {
  Config config;
  config.currentContext = "prod";
  config.logTimeFormat = "local";
  config.contexts["prod"] = {"https://api.example.com", "secret"};
  config.contexts["dev"] = {"http://127.0.0.1:8080", ""};
  EXPECT_EQ(encodeConfig(config), "currentContext: prod\n"
                                  "contexts:\n"
                                  "    dev:\n"
                                  "        server: http://127.0.0.1:8080\n"
                                  "    prod:\n"
                                  "        server: https://api.example.com\n"
                                  "        token: secret\n"
                                  "logTimeFormat: local\n");
}

// Without quotes YAML would read the name 1 and the token 123 as integers. For the time format
// only the round trip is checked, not how it is quoted.
TEST(ConfigCodec, QuotesValuesThatWouldReadBackAsOtherTypes) {
  Config config;
  config.contexts["1"] = {"https://x", "123"};
  config.logTimeFormat = "15:04:05";
  const std::string text = encodeConfig(config);
  EXPECT_NE(text.find("    \"1\":\n"), std::string::npos) << text;
  EXPECT_NE(text.find("token: \"123\"\n"), std::string::npos) << text;
  auto back = decodeConfig(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->contexts.at("1").token, "123");
  EXPECT_EQ(back->logTimeFormat, "15:04:05");
}

// Unknown keys are skipped at the top level and inside a context, and two-space indentation is
// read although four spaces are written.
TEST(ConfigCodec, ReadsWhatItWritesAndIgnoresUnknownKeys) {
  auto config = decodeConfig("currentContext: a\nextra: [1, 2]\ncontexts:\n  a:\n    server: "
                             "http://h\n    token: t\n    other: x\n");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->currentContext, "a");
  EXPECT_EQ(config->contexts.at("a").server, "http://h");
  EXPECT_EQ(config->contexts.at("a").token, "t");
}

TEST(ConfigCodec, EmptyAndBrokenDocuments) {
  // An empty file is a valid config without contexts, not an error.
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
    // Only the start must match: rfind with position 0 can find the text nowhere but at the
    // beginning.
    EXPECT_EQ(config.error().message().rfind(c.messageStart, 0), 0u)
        << c.text << " -> " << config.error().message();
  }
}

// Each added context becomes the current one, so b wins here, and the trailing slash of a's server
// address is dropped.
TEST(ConfigContexts, AddingKeepsOthersAndBecomesCurrent) {
  Config config;
  config.logTimeFormat = "utc";
  addContext(config, "a", "https://a.example/", "ta");
  addContext(config, "b", "https://b.example", "");
  EXPECT_EQ(config.currentContext, "b");
  EXPECT_EQ(config.contexts.at("a").server, "https://a.example");
  EXPECT_EQ(config.logTimeFormat, "utc");
  // Context b has an empty token, which must be left out and not written as an empty value.
  EXPECT_EQ(encodeConfig(config).find("token: \n"), std::string::npos);
}

TEST(StateCodec, TwoSpaceIndentNoTrailingNewlineAndTolerantReading) {
  ServerStates servers;
  // Half a second and an offset are used because both must survive writing and reading.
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

  // Text that is empty, cut off or of the wrong shape counts as no state; this includes a server
  // entry that is a number and not an object.
  for (const char *broken : {"", "{", "[]", "{\"servers\": 3}", "{\"servers\": {\"a\": 1}}"}) {
    EXPECT_TRUE(decodeState(broken).empty()) << broken;
  }
}

} // namespace
} // namespace vantor::cli
