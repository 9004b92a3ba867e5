/*
 * Checks shell completion candidates for keyword values, including values that are comma lists.
 */
#include "cli/tools/value_completion.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using Words = std::vector<std::string>;

TEST(KeywordCandidates, FilterByPrefixAndContinueCommaLists) {
  const std::vector<std::string_view> parts = {"day", "product", "order"};
  EXPECT_EQ(keywordCandidates(parts, ""), (Words{"day", "product", "order"}));
  EXPECT_EQ(keywordCandidates(parts, "p"), (Words{"product"}));
  // What stands before the last comma is repeated in the candidates, since the shell replaces the
  // whole word. "day" is already used and is not offered again.
  EXPECT_EQ(keywordCandidates(parts, "day,"), (Words{"day,product", "day,order"}));
  EXPECT_EQ(keywordCandidates(parts, "day,order,p"), (Words{"day,order,product"}));
  EXPECT_EQ(keywordCandidates(parts, "x"), Words{});
}

TEST(KeywordCandidates, CombinationsWithCommasAreWholeWords) {
  // Here some keywords contain commas themselves, so the typed text is matched against them as a
  // whole.
  const std::vector<std::string_view> by = {"model", "key", "key,model", "key,day"};
  EXPECT_EQ(keywordCandidates(by, "key"), (Words{"key", "key,model", "key,day"}));
  EXPECT_EQ(keywordCandidates(by, "key,d"), (Words{"key,day"}));
}

} // namespace
} // namespace vantor::cli
