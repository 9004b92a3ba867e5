/*
 * Covers the parts of a pod copy that need no running pod: telling a pod operand from a local
 * path, splitting a path for tar, and wording a tar failure.
 */
#include "cli/pod/cp.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::cli {
namespace {

// The first colon splits, so "p1:a b:c" keeps its second one in the path. A slash before the
// colon, or no pod name, leaves the whole word a local path.
TEST(PodCp, OperandsNameAPodOnlyBeforeAColon) {
  const struct {
    const char *word;
    const char *pod;
    const char *path;
  } cases[] = {
      {"p1:/tmp/x", "p1", "/tmp/x"},    {"p1:a b:c", "p1", "a b:c"},  {"p1:", "p1", ""},
      {"./a:b", "", "./a:b"},           {"/abs/a:b", "", "/abs/a:b"}, {":x", "", ":x"},
      {"plain file", "", "plain file"}, {"-dash", "", "-dash"},
  };
  for (const auto &c : cases) {
    const CopyOperand got = parseCopyOperand(c.word);
    EXPECT_EQ(got.pod, c.pod) << c.word;
    EXPECT_EQ(got.path, c.path) << c.word;
  }
}

TEST(PodCp, PathsSplitIntoTheDirectoryAndTheNameTarArchives) {
  const struct {
    const char *path;
    const char *dir;
    const char *base;
  } cases[] = {
      {"a/b/c", "a/b", "c"}, {"c", ".", "c"},       {"/c", "/", "c"},
      {"a/b/", "a", "b"},    {"/", "/", "."},       {"//", "/", "."},
      {"dir/.", "dir", "."}, {"-x y", ".", "-x y"}, {"a//b", "a/", "b"},
  };
  for (const auto &c : cases) {
    const auto got = splitForTar(c.path);
    // The result is dereferenced below, so a failed split has to end the test here.
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->dir, c.dir) << c.path;
    EXPECT_EQ(got->base, c.base) << c.path;
  }
  // An empty path and one ending in ".." give no name to archive, so the split fails.
  EXPECT_FALSE(splitForTar(""));
  EXPECT_FALSE(splitForTar("a/.."));
  EXPECT_FALSE(splitForTar(".."));
}

TEST(PodCp, MissingTarHasItsOwnMessage) {
  // Shells exit with 127 when a command is not found.
  EXPECT_EQ(tarFailureMessage(127), "the container has no tar; pod cp needs tar in the image");
  EXPECT_EQ(tarFailureMessage(2), "tar in the container failed (exit 2)");
}

} // namespace
} // namespace vantor::cli
