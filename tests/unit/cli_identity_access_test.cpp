/*
 * Tests editing the list of source ranges that may reach a workspace, and the text that describes
 * it. addedRanges and removedRanges take the current list and the named entries and return a new
 * list or an error. The caller's list is not changed, so a refused edit leaves it as it was.
 */
#include "cli/identity/access.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

using Ranges = std::vector<std::string>;

// Expected when a removal would leave nothing, because an empty list means everyone is allowed.
const char *kEmptiesList = "that empties the list and opens chat and admin UI to everyone - use "
                           "'vantor access clear' if you mean it";

// Existing entries keep their place, and new ones follow in the order given.
TEST(AddedRanges, AppendsAndCollapsesDuplicates) {
  EXPECT_EQ(*addedRanges({"203.0.113.0/24"}, {"198.51.100.7/32", "203.0.113.0/24"}),
            (Ranges{"203.0.113.0/24", "198.51.100.7/32"}));
}

// The limit counts the list after duplicates collapse: 64 entries plus a repeated one stay at 64
// and pass, while a new one would make 65.
TEST(AddedRanges, TheLimitAppliesToTheResult) {
  Ranges current;
  for (int i = 0; i < 64; ++i)
    current.push_back("198.51." + std::to_string(i) + ".0/24");
  EXPECT_TRUE(addedRanges(current, {current.front()})) << "a duplicate does not count";
  const auto added = addedRanges(current, {"203.0.113.0/24"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(),
            "at most 64 source ranges - merge neighbouring ones into a wider prefix");
}

// The result follows the stored order, whatever the order of the entries to remove.
TEST(RemovedRanges, RemovesEveryNamedEntryAndKeepsTheOrder) {
  const Ranges current{"203.0.113.0/24", "198.51.100.7/32", "192.0.2.0/24"};
  EXPECT_EQ(*removedRanges(current, {"192.0.2.0/24", "203.0.113.0/24"}),
            (Ranges{"198.51.100.7/32"}));
}

// A stored address without a prefix equals the same address with /32, so entries saved in the
// short form can still be removed.
TEST(RemovedRanges, MatchesStoredEntriesByTheirNormalForm) {
  EXPECT_EQ(*removedRanges({"198.51.100.7", "203.0.113.0/24"}, {"198.51.100.7/32"}),
            (Ranges{"203.0.113.0/24"}));
}

TEST(RemovedRanges, RefusesAMissingEntryAndAnEmptyResult) {
  const Ranges current{"203.0.113.0/24", "198.51.100.7/32"};
  // Two of the three entries are missing, and the error names the first of them. One missing entry
  // refuses the whole call, although another one is on the list.
  const auto missing = removedRanges(current, {"203.0.113.0/24", "192.0.2.1/32", "192.0.2.2/32"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "192.0.2.1/32 is not on the list");
  // Naming all entries, in any order, is refused instead of opening access to everyone.
  const auto emptied = removedRanges(current, {"198.51.100.7/32", "203.0.113.0/24"});
  ASSERT_FALSE(emptied);
  EXPECT_EQ(emptied.error().message(), kEmptiesList);
}

TEST(AccessText, OpenListAndCallerOutside) {
  apitypes::WorkspaceAccess access;
  // Without a caller address there is no "you:" line, and without public paths a gap stays in the
  // second line.
  EXPECT_EQ(accessText(access), "allowed:   everyone (no allowlist)\n"
                                "open:       (your key protects it)\n");
  access.sourceRanges = {"203.0.113.0/24", "198.51.100.7/32"};
  access.publicPaths = {"/v1", "/healthz"};
  access.caller = "192.0.2.9";
  // callerAllowed is still false here, which turns the last line into the warning.
  EXPECT_EQ(accessText(access),
            "allowed:   203.0.113.0/24, 198.51.100.7/32\n"
            "open:      /v1, /healthz (your key protects it)\n"
            "you:       192.0.2.9 (OUTSIDE - your browser here no longer reaches chat and admin "
            "UI)\n");
  access.callerAllowed = true;
  // Only the last line depends on the flag, so just the end of the text is compared.
  EXPECT_TRUE(accessText(access).ends_with("you:       192.0.2.9 (inside)\n"));
}

} // namespace
} // namespace vantor::cli
