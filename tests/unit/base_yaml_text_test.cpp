/*
 * Checks when text must become a double-quoted YAML scalar and how its characters are then
 * escaped, along with the predicate that tells whether text is printable.
 */
#include "base/yaml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::yaml {
namespace {

TEST(YamlScalar, EscapesWhatYamlCannotHoldAsItIs) {
  struct Case {
    std::string input;
    std::string want;
  };
  // Escapes name the code point, not its bytes: c2 9b is U+009B and becomes \x9B. A no-break space
  // stays as it is, even within quotes.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
      {"a\x1b[2J", "\"a\\x1B[2J\""},
      {"a\xc2\x9bJ", "\"a\\x9BJ\""},     // C1 CSI
      {"\xc2\x85next", "\"\\x85next\""}, // NEL, a line break to older readers
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\"\\x80\\x9F\xc2\xa0\""},
      {"\xef\xbb\xbf"
       "bom",
       "\"\\uFEFFbom\""},
      {"a\xe2\x80\xa8"
       "b",
       "\"a\\u2028b\""},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\"\\uFFFE\\uFFFF\""},
      {"bad\xff", "\"bad\xef\xbf\xbd\""}, // not UTF-8: a replacement character
      {"tab\there", "\"tab\\there\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(scalar(c.input), c.want) << c.input;
}

TEST(YamlScalar, PrintableTextAllowsLineFeedsOnly) {
  EXPECT_TRUE(isPrintableText("two\nlines \xe2\x9c\x93"));
  EXPECT_FALSE(isPrintableText("two\nlines\xc2\x9b"));
  // The carriage return is refused even directly before a line feed.
  EXPECT_FALSE(isPrintableText("cr\r\n"));
}

} // namespace
} // namespace vantor::yaml
