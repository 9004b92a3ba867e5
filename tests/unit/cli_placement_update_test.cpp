/*
 * Runs warnLatestTag over a table of image references and compares everything it writes to a
 * stream: the full warning or nothing at all.
 */
#include "cli/placement/update.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

// A reference without a tag counts as latest, and a colon marks a tag only after the last slash.
// An '@' silences the warning, even with a malformed digest behind it.
TEST(WarnLatestTag, WarnsForNoTagAndForLatestOnly) {
  const std::string digest(64, 'a');
  struct Case {
    std::string image;
    bool warns;
  } cases[] = {
      {"repo/engine", true},
      {"repo/engine:latest", true},
      {"host:5000/engine", true}, // the port's colon stands before the last slash
      {"host:5000/engine:latest", true},
      {"repo/engine:v1", false},
      {"host:5000/engine:v1", false},
      {"repo/engine@sha256:" + digest, false},
      {"repo/engine:latest@sha256:" + digest, false},
      {"repo/engine@sha256:" + std::string(64, 'A'), false}, // not a digest, but has a '@'
      {"repo/engine@sha256:abc", false},
  };
  for (const auto &c : cases) {
    // A new stream for each case keeps an earlier warning out of the comparison.
    std::ostringstream err;
    warnLatestTag(c.image, err);
    if (c.warns) {
      EXPECT_EQ(err.str(), "warning: " + c.image +
                               " means the tag \"latest\" - it is resolved to today's digest and "
                               "pinned; prefer a version tag\n");
    } else {
      EXPECT_EQ(err.str(), "") << c.image;
    }
  }
}

} // namespace
} // namespace vantor::cli
