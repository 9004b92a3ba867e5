/*
 * Checks how a release's artifact is chosen for an operating system and architecture. Each test
 * builds a release in memory, calls Pick and looks at either the chosen name or the error, both
 * its text and its identity under errors::is.
 */
#include "selfupdate/pick.h"

#include <gtest/gtest.h>

namespace vantor::selfupdate {
namespace {

apitypes::CLIArtifact artifact(std::string name, std::string os, std::string arch) {
  apitypes::CLIArtifact a;
  a.name = std::move(name);
  a.os = std::move(os);
  a.arch = std::move(arch);
  return a;
}

TEST(Pick, TakesTheFirstExactMatch) {
  apitypes::CLIRelease release;
  // "a" fails on the architecture, "b" and "c" both match, so order decides for "b". "d" differs
  // only in letter case.
  release.artifacts = {artifact("a", "linux", "arm64"), artifact("b", "linux", "amd64"),
                       artifact("c", "linux", "amd64"), artifact("d", "Linux", "AMD64")};
  auto picked = Pick(release, "linux", "amd64");
  ASSERT_TRUE(picked) << picked.error().message();
  EXPECT_EQ(picked->name, "b");
}

TEST(Pick, NamesWhatIsAvailableWhenNothingMatches) {
  struct Case {
    std::vector<apitypes::CLIArtifact> artifacts;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{artifact("l", "linux", "amd64"), artifact("d", "darwin", "arm64")},
       "no matching artifact for windows/amd64 (available: linux/amd64, darwin/arm64)"},
      {{artifact("w", "windows", "arm64")},
       "no matching artifact for windows/amd64 (available: windows/arm64)"},
      {{}, "no matching artifact: this control plane bundles no CLI binaries"},
  };
  for (const auto &c : cases) {
    apitypes::CLIRelease release;
    release.artifacts = c.artifacts;
    auto picked = Pick(release, "windows", "amd64");
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error().message(), c.message);
    // The text varies with the artifacts on offer, so callers need this fixed error to recognise
    // the condition in each case, the empty release included.
    EXPECT_TRUE(errors::is(picked.error(), noMatchingArtifact()));
  }
}

} // namespace
} // namespace vantor::selfupdate
