#include "base/error_hint.h"
#include "cmdline/suggest.h"
#include "cmdline/version_flag.h"
#include "cmdline_sample_tree.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantor::cmdline {
namespace {

using testing::runTree;
using testing::SampleTree;

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    std::string_view a, b;
    std::size_t want;
  };
  for (const Case &c :
       {Case{"", "", 0}, Case{"", "abc", 3}, Case{"output", "output", 0},
        Case{"outptu", "output", 2}, Case{"outpu", "output", 1}, Case{"ouutput", "output", 1},
        Case{"flavr", "flavor", 1}, Case{"version", "verbose", 4}}) {
    EXPECT_EQ(editDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

TEST(SuggestFlag, NamesTheNearestVisibleFlagOwnOrInherited) {
  SampleTree t;
  ASSERT_TRUE(prepare(*t.root));
  struct Case {
    std::string_view typed;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"outptu", "output"},        // inherited, two edits
      {"OUTPUT", "output"},        // letter case ignored
      {"limt", "limit"},           // own flag
      {"interact", "interactive"}, // the start of a flag, three letters or more
      {"in", std::nullopt},        // too short a start, too far
      {"zebra", std::nullopt},     // nothing near
      {"internl", std::nullopt},   // hidden flags are not proposed
      {"clas", std::nullopt},      // nor deprecated ones
      {"fles", "files"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(suggestFlag(*t.create, c.typed), c.want) << c.typed;
  }
  // The root does not see the leaf's flags.
  EXPECT_EQ(suggestFlag(*t.root, "limt"), std::nullopt);
}

TEST(SuggestFlag, TheUnknownFlagErrorCarriesTheSuggestionAsAHint) {
  SampleTree t;
  auto near = runTree(*t.root, {"placement", "create", "--outptu", "json"});
  ASSERT_FALSE(near.status);
  EXPECT_EQ(near.error(), "unknown flag: --outptu");
  const Hint *hint = errors::as<Hint>(near.status.error());
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->line, "did you mean --output?");

  auto far = runTree(*t.root, {"placement", "create", "--zebra"});
  ASSERT_FALSE(far.status);
  EXPECT_EQ(errors::as<Hint>(far.status.error()), nullptr);
}

TEST(VersionFlag, TheRootPrintsItsVersionTextAndRunsNothing) {
  SampleTree t;
  bool version = false;
  t.root->flags().addBool(&version, "version", "", false, "print the version");
  t.root->annotations[kVersionAnnotation] = "vantor 1.2.3\n";
  auto shown = runTree(*t.root, {"--version"});
  ASSERT_TRUE(shown.status) << shown.error();
  EXPECT_EQ(shown.out, "vantor 1.2.3\n");
  auto off = runTree(*t.root, {"--version=false"});
  ASSERT_TRUE(off.status);
  EXPECT_NE(off.out, "vantor 1.2.3\n"); // the root's help
  // Only the root has the flag.
  auto below = runTree(*t.root, {"placement", "create", "--version"});
  EXPECT_FALSE(below.status);
}

} // namespace
} // namespace vantor::cmdline
