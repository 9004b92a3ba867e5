/*
 * Checks the parsers that turn flag text into bools, integers and lists, apart from any flag or
 * command. Each parser returns either a value or an error whose message says what is wrong, so the
 * tests look at the result before they read the value or the message. For lists, joinCommaList is
 * the inverse of splitCommaList.
 */
#include "cmdline/flag_values.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::cmdline {
namespace {

TEST(ParseBool, AcceptsTheUsualSpellings) {
  for (const char *yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(parseBool(yes), true) << yes;
  }
  for (const char *no : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(parseBool(no), false) << no;
  }
  // Mixed case such as tRUE is refused, and blanks are not trimmed.
  for (const char *bad : {"", "yes", "tRUE", "2", " true"}) {
    auto parsed = parseBool(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "parsing \"" + std::string(bad) + "\": invalid syntax");
  }
}

TEST(ParseInteger, ReadsBasesSignsAndSeparators) {
  struct Case {
    const char *text;
    int bits;
    std::int64_t want;
  };
  // A leading 0 alone means octal, so 017 is 1 * 8 + 7 = 15. An underscore may follow a base
  // prefix as well as a digit. The lowest values have a magnitude one above the maximum, which is
  // valid just with the minus sign.
  const Case cases[] = {
      {"0", 32, 0},
      {"42", 32, 42},
      {"+7", 32, 7},
      {"-12", 32, -12},
      {"0x1F", 32, 31},
      {"0o17", 32, 15},
      {"017", 32, 15},
      {"0b101", 32, 5},
      {"1_000_000", 32, 1000000},
      {"0x_ff", 32, 255},
      {"2147483647", 32, std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", 32, std::numeric_limits<std::int32_t>::min()},
      {"9223372036854775807", 64, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", 64, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto &c : cases) {
    auto parsed = parseInteger(c.text, c.bits);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.want) << c.text;
  }
}

TEST(ParseInteger, RejectsBadSyntaxAndValuesOutOfRange) {
  struct Case {
    const char *text;
    int bits;
    const char *reason;
  };
  // 08 fails because 8 is no octal digit. Underscores must not lead, trail or be doubled. A number
  // too long even for 64 bits must be reported as out of range and not wrap around.
  const Case cases[] = {
      {"", 32, "invalid syntax"},
      {"abc", 32, "invalid syntax"},
      {"12a", 32, "invalid syntax"},
      {"1.5", 32, "invalid syntax"},
      {"08", 32, "invalid syntax"},
      {"0x", 32, "invalid syntax"},
      {"-", 32, "invalid syntax"},
      {"_1", 32, "invalid syntax"},
      {"1__0", 32, "invalid syntax"},
      {"1_", 32, "invalid syntax"},
      {"2147483648", 32, "value out of range"},
      {"-2147483649", 32, "value out of range"},
      {"9223372036854775808", 64, "value out of range"},
      {"99999999999999999999999", 64, "value out of range"},
  };
  for (const auto &c : cases) {
    auto parsed = parseInteger(c.text, c.bits);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message(), "parsing \"" + std::string(c.text) + "\": " + c.reason);
  }
}

TEST(CommaList, SplitsWithQuotedFieldsAndJoinsBack) {
  using List = std::vector<std::string>;
  struct Case {
    const char *text;
    List want;
  };
  // Empty text is an empty list, while "a," has a second, empty field. Inside quotes a doubled
  // quote stands for one.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b,,c", {"a", "b", "", "c"}},
      {"a,", {"a", ""}},
      {R"("x,y",z)", {"x,y", "z"}},
      {R"("say ""hi""")", {"say \"hi\""}},
      {" a", {" a"}},
  };
  for (const auto &c : cases) {
    auto split = splitCommaList(c.text);
    ASSERT_TRUE(split) << c.text << ": " << split.error().message();
    EXPECT_EQ(*split, c.want) << c.text;
    // The round trip starts from the fields, so the list must survive but the joined text may
    // differ from the original.
    EXPECT_EQ(splitCommaList(joinCommaList(c.want)), c.want) << c.text;
  }
  EXPECT_EQ(joinCommaList({"x,y", "z", " lead", "q\"t"}), R"("x,y",z," lead","q""t")");
}

TEST(CommaList, RejectsStrayQuotes) {
  // Columns count from 1: the stray quote in a"b is at 2, the unclosed field is reported at its
  // opening quote, and the last case at the b behind the closing quote.
  EXPECT_EQ(splitCommaList(R"(a"b)").error().message(),
            "parse error at column 2: bare \" in non-quoted-field");
  EXPECT_EQ(splitCommaList(R"("ab)").error().message(),
            "parse error at column 1: extraneous or missing \" in quoted-field");
  EXPECT_EQ(splitCommaList(R"("a"b)").error().message(),
            "parse error at column 4: extraneous or missing \" in quoted-field");
}

} // namespace
} // namespace vantor::cmdline
