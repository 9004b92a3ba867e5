/*
 * Pins down the string helpers on exact results: quoting with escapes first, then splitting,
 * trimming, case folding, joining and affix tests. Most inputs are edge cases, such as empty
 * strings, invalid UTF-8 and separators at the very end.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::text {
namespace {

TEST(Quote, EscapesLikePercentQ) {
  struct Case {
    std::string input;
    std::string quoted;
  };
  // The expected values are mostly raw literals, so a backslash in them is a character of the
  // output and the outer quotes belong to the result.
  const Case cases[] = {
      {"", R"("")"},
      {"placement my-qwen", R"("placement my-qwen")"},
      {R"(say "hi" \ ok)", R"("say \"hi\" \\ ok")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b", 2), R"("\x00\x1b")"},
      {"\x7f", R"("\x7f")"},
      // Invalid UTF-8: every offending byte on its own.
      {"\xff\xfe", R"("\xff\xfe")"},
      {"a\xc3", R"("a\xc3")"},
      {"\xc0\x80", R"("\xc0\x80")"},         // overlong NUL
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"}, // surrogate half
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      // Valid but not printable.
      {"\u0085", R"("\u0085")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u00ad", R"("\u00ad")"},
      {"a\u2028b", R"("a\u2028b")"},
      {"\ufeff", R"("\ufeff")"},
      {"\U000e0001", R"("\U000e0001")"},
      {"\U0010ffff", R"("\U0010ffff")"},
      // Printable runes are kept, a real U+FFFD too.
      {"Grüße", "\"Grüße\""},
      {"日本", "\"日本\""},
      {"😀 ✓", "\"😀 ✓\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  // The expected form labels a failure because the input itself may hold control bytes.
  for (const Case &c : cases)
    EXPECT_EQ(quote(c.input), c.quoted) << "input: " << c.quoted;
}

TEST(Strings, SplitFieldsTrimJoin) {
  using List = std::vector<std::string>;
  EXPECT_EQ(split("a,b,,c", ","), (List{"a", "b", "", "c"}));
  // With a real separator, empty input still gives one empty piece; with an empty separator it
  // gives none.
  EXPECT_EQ(split("", ","), (List{""}));
  EXPECT_EQ(split("a--b--", "--"), (List{"a", "b", ""}));
  // An empty separator cuts between characters: the two bytes of ü stay together, while the
  // invalid byte becomes a piece of its own.
  EXPECT_EQ(split("aü\xff", ""), (List{"a", "ü", "\xff"}));
  EXPECT_EQ(split("", ""), List{});

  EXPECT_EQ(fields("  one \t two\n\nthree  "), (List{"one", "two", "three"}));
  EXPECT_EQ(fields(" \t\n"), List{});

  EXPECT_EQ(trimSpace("\t\v\f\r\n x y \n"), "x y");
  EXPECT_EQ(trimSpace("   "), "");
  // Only the ASCII letters change; Ä and Ö come back as they were.
  EXPECT_EQ(toLower("MiXeD-ÄÖ 42"), "mixed-ÄÖ 42");
  EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(join({}, ", "), "");
  EXPECT_TRUE(hasPrefix("placement", "place"));
  // A suffix longer than the text must yield false and not compare from before its start.
  EXPECT_FALSE(hasSuffix("ment", "placement"));
}

} // namespace
} // namespace vantor::text
