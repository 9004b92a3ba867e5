/*
 * Checks decoding, counting, encoding and classifying of Unicode characters at the borders of the
 * valid ranges. Decoding and counting agree on one rule, that an invalid byte stands for one
 * character of size 1, while encoding puts U+FFFD in place of a value that is no valid character.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::unicode {
namespace {

TEST(DecodeRune, AcceptsOnlyWellFormedUtf8) {
  struct Case {
    std::string input;
    char32_t rune;
    std::size_t size;
  };
  // The size separates a real U+FFFD, which takes three bytes, from a decoding error, which takes
  // one. Advancing by one lets the next byte be examined on its own, even after a truncated or
  // overlong sequence.
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7ff, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xef\xbf\xbd", 0xfffd, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"\x80", kRuneError, 1},             // stray continuation byte
      {"\xc1\xbf", kRuneError, 1},         // overlong two-byte form
      {"\xe0\x9f\xbf", kRuneError, 1},     // overlong three-byte form
      {"\xed\xa0\x80", kRuneError, 1},     // surrogate
      {"\xf0\x8f\xbf\xbf", kRuneError, 1}, // overlong four-byte form
      {"\xf4\x90\x80\x80", kRuneError, 1}, // above U+10FFFF
      {"\xf5\x80\x80\x80", kRuneError, 1},
      {"\xe2\x82", kRuneError, 1},     // truncated
      {"\xe2\x28\xa1", kRuneError, 1}, // bad continuation
  };
  for (const Case &c : cases) {
    const DecodedRune decoded = decodeRune(c.input);
    EXPECT_EQ(decoded.rune, c.rune) << testing::PrintToString(c.input);
    EXPECT_EQ(decoded.size, c.size) << testing::PrintToString(c.input);
  }
}

TEST(RuneCount, CountsInvalidBytesOneEach) {
  EXPECT_EQ(runeCount(""), 0u);
  EXPECT_EQ(runeCount("日本語 ok"), 6u);
  // The sequence e2 82 lacks its third byte, so both bytes count separately: a, e2, 82 and z make
  // 4.
  EXPECT_EQ(runeCount("a\xe2\x82z"), 4u);
}

TEST(AppendRune, EncodesAndReplacesInvalidValues) {
  std::string out;
  // The last two values are a surrogate and the first number above U+10FFFF; each becomes the
  // bytes ef bf bd.
  for (char32_t r : {U'a', U'ü', U'€', U'😀', char32_t{0xd800}, char32_t{0x110000}}) {
    appendRune(out, r);
  }
  EXPECT_EQ(out, "aü€😀\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(IsPrint, FollowsGeneralCategories) {
  for (char32_t r : {U' ', U'~', U'é', U'Ω', U'日', U'€', U'😀', char32_t{0x0301} /* mark */}) {
    EXPECT_TRUE(isPrint(r)) << std::hex << static_cast<unsigned>(r);
  }
  // The ASCII space is printable, but the no-break space a0 and the ideographic space 3000 are
  // not.
  for (char32_t r : {char32_t{0x00}, char32_t{0x7f}, char32_t{0x85}, char32_t{0xa0}, char32_t{0xad},
                     char32_t{0x2028}, char32_t{0x3000}, char32_t{0xe000}, char32_t{0xfeff},
                     char32_t{0x10ffff}}) {
    EXPECT_FALSE(isPrint(r)) << std::hex << static_cast<unsigned>(r);
  }
}

} // namespace
} // namespace vantor::unicode
