/*
 * Checks how text from outside is made fit for an error message: secrets are masked, then the text
 * is cut to one short line. The two steps are tested alone and then together, since their order
 * decides whether part of a secret can show.
 */
#include "base/error_text.h"

#include <gtest/gtest.h>

namespace vantor::errtext {
namespace {

TEST(ErrorText, MasksSecretsOfUsefulLength) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string_view> secrets;
    std::string masked;
  };
  // Eight bytes is the shortest secret that is masked; seven are left, as masking short ones would
  // eat ordinary words. In the nested case the shorter secret is listed first, and replacing in
  // list order would leave "***-long".
  const Case cases[] = {
      {"every occurrence",
       "Bearer tok_12345678, again tok_12345678",
       {"tok_12345678"},
       "Bearer ***, again ***"},
      {"adjacent occurrences", "tok_12345678tok_12345678", {"tok_12345678"}, "******"},
      {"a secret inside another is masked whole",
       "key sk-abcdefgh-long and sk-abcdefgh",
       {"sk-abcdefgh", "sk-abcdefgh-long"},
       "key *** and ***"},
      {"short secrets leave words alone",
       "error: not found",
       {"", "e", "not", "found"},
       "error: not found"},
      {"the shortest masked length",
       "id 12345678 and 1234567",
       {"12345678", "1234567"},
       "id *** and 1234567"},
      {"no secrets", "plain", {}, "plain"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(maskSecrets(c.text, c.secrets), c.masked) << c.name;
}

TEST(ErrorText, CutsToOneShortLine) {
  struct Case {
    const char *name;
    std::string text;
    std::size_t limit;
    std::string cut;
  };
  // The count covers the bytes dropped, line ends included: "first\r\nsecond" has 13 bytes, 5 are
  // kept, 8 are reported. A limit of 3 in "ab\xc3\xa9z" would split the two-byte character, so the
  // cut moves back to 2 and leaves 3.
  const Case cases[] = {
      {"one short line", "not found", 300, "not found"},
      {"exactly the limit", std::string(300, 'a'), 300, std::string(300, 'a')},
      {"one byte over", std::string(301, 'a'), 300, std::string(300, 'a') + " … (1 more byte)"},
      {"later lines", "first\nsecond", 300, "first … (7 more bytes)"},
      {"a CRLF line end", "first\r\nsecond", 300, "first … (8 more bytes)"},
      {"a long first line", "abcdefghij\nk", 4, "abcd … (8 more bytes)"},
      {"not inside a UTF-8 sequence", "ab\xc3\xa9z", 3, "ab … (3 more bytes)"},
      {"empty", "", 300, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cutToLine(c.text, c.limit), c.cut) << c.name;
}

TEST(ErrorText, MasksBeforeCutting) {
  const std::string secret = "tok_abcdefghijklmnop";
  const std::string_view secrets[] = {secret};
  // The secret crosses the limit: cut first, its first ten bytes would show.
  const std::string text = "  " + std::string(290, 'x') + secret + "\n";
  // Masking shrinks the text to 293 bytes, which then needs no cut. The blanks at both ends are
  // trimmed.
  EXPECT_EQ(fromOutside(text, secrets), std::string(290, 'x') + "***");
}

} // namespace
} // namespace vantor::errtext
