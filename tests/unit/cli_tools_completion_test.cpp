#include "base/text.h"
#include "cli/command_table.h"
#include "cli/root.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

// A renamed command would silently lose its completion: every listed path must name a
// runnable command of the tree that takes a name first and proposes through it.
TEST(LiveCompletion, EveryListedCommandExistsAndTakesAName) {
  RootOptions options;
  auto root = NewRootCommand(options);
  const auto paths = liveCompletedCommands();
  ASSERT_FALSE(paths.empty());
  for (const std::string &path : paths) {
    cmdline::Command *command = root.get();
    for (const std::string &word : text::fields(path)) {
      command = command->find(word);
      ASSERT_NE(command, nullptr) << path;
    }
    EXPECT_TRUE(command->runnable()) << path;
    EXPECT_TRUE(command->completeArgs) << path;
    const auto use = text::fields(command->use);
    ASSERT_GE(use.size(), 2u) << path;
    EXPECT_TRUE(use[1] == "NAME" || use[1] == "POD" || use[1] == "HOST" || use[1] == "FLAVOR" ||
                use[1] == "OLD")
        << path << ": " << command->use;
  }
}

} // namespace
} // namespace vantor::cli
