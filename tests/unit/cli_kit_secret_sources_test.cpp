/*
 * Covers two ways of reading secrets: KEY=VALUE pairs from an env file, and a single line from
 * standard input. Both return either the value or an error whose exact text is pinned here.
 */
#include "cli/kit/secret_sources.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vantor::cli {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ParseEnvFile, ReadsPairsAndSkipsCommentsAndBlankLines) {
  struct Case {
    std::string content;
    Entries entries;
  };
  // Quotes are removed only as a matching pair around the whole value, so a lone ' or an unclosed
  // "a stays as written. The export prefix needs a space after it; with a tab it remains part of
  // the key.
  const Case cases[] = {
      {"", {}},
      {"A=1", {{"A", "1"}}},
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"  # note\n\n\t\nexport A = \"x y\" \n", {{"A", "x y"}}},
      {"export\tA=1\nexported=2", {{"export\tA", "1"}, {"exported", "2"}}}, // no prefix here
      {"A='q'\nB=\"\"\nC='\nD=\"a'", {{"A", "q"}, {"B", ""}, {"C", "'"}, {"D", "\"a'"}}},
      {"A=\"it's\"", {{"A", "it's"}}},
      {"A=b=c # not a comment", {{"A", "b=c # not a comment"}}},
      {"A=1\nA=2", {{"A", "1"}, {"A", "2"}}}, // duplicates are the caller's to refuse
  };
  for (const Case &c : cases) {
    auto parsed = parseEnvFile("f.env", c.content);
    ASSERT_TRUE(parsed) << c.content << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.entries) << c.content;
  }
}

TEST(ParseEnvFile, NamesThePhysicalLineOfAnError) {
  auto parsed = parseEnvFile("f.env", "# c\n\nnot a pair\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "--from-env-file f.env line 3: not KEY=VALUE");

  // With its key the line is 65538 bytes, two over the limit of 65536.
  const std::string longLine = "A=" + std::string(64 * 1024, 'x');
  parsed = parseEnvFile("f.env", "B=1\n" + longLine + "\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "--from-env-file f.env: line 2 is longer than 64 KiB");
}

TEST(ReadSecretLine, TakesOneTrimmedLine) {
  struct Case {
    std::string input;
    std::string line; // empty: the "no ... on stdin" error
  };
  // Only the first line is looked at: a blank one is an error even when a token follows it.
  const Case cases[] = {
      {"tok\nsecond\n", "tok"}, {"  tok \r\n", "tok"}, {"tok", "tok"}, {"", ""},
      {"\n tok\n", ""},         {" \t\n", ""},
  };
  for (const Case &c : cases) {
    std::istringstream in(c.input);
    auto line = readSecretLine(in, "token");
    if (c.line.empty()) {
      ASSERT_FALSE(line) << c.input;
      EXPECT_EQ(line.error().message(), "no token on stdin");
    } else {
      ASSERT_TRUE(line) << c.input;
      EXPECT_EQ(*line, c.line);
    }
  }
}

} // namespace
} // namespace vantor::cli
