#include "base/text.h"
#include "cli/command_table.h"
#include "cli/root.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor::cli {
namespace {

cmdline::Command *commandAt(cmdline::Command &root, std::string_view path) {
  cmdline::Command *command = &root;
  for (const std::string &word : text::fields(path)) {
    command = command->find(word);
    if (command == nullptr) return nullptr;
  }
  return command;
}

// A renamed or misspelt command would silently lose its --jq refusal, its local mark or its
// completion: every path of the table must name a command of the tree, once.
TEST(CommandTable, EveryPathNamesOneCommandOfTheTree) {
  RootOptions options;
  auto root = NewRootCommand(options);
  EXPECT_EQ(applyCommandProperties(*root, options, commandTable()),
            std::vector<std::string_view>{});
  std::set<std::string_view> seen;
  for (const CommandEntry &entry : commandTable())
    EXPECT_TRUE(seen.insert(entry.path).second) << "listed twice: " << entry.path;
}

// The root's children are the factories' commands in table order (the help order), each under
// the name its entry gives; only top-level entries have a factory.
TEST(CommandTable, TopLevelCommandsComeInTableOrderUnderTheirPaths) {
  RootOptions options;
  auto root = NewRootCommand(options);
  std::vector<std::string> expected;
  for (const CommandEntry &entry : commandTable()) {
    const bool topLevel = text::fields(entry.path).size() == 1;
    EXPECT_EQ(entry.factory != nullptr, topLevel) << entry.path;
    if (entry.factory != nullptr) expected.emplace_back(entry.path);
  }
  std::vector<std::string> built;
  for (const auto &child : root->commands())
    built.push_back(child->name());
  EXPECT_EQ(built, expected);
}

TEST(CommandTable, PropertiesHoldOnTheNamedCommand) {
  RootOptions options;
  auto root = NewRootCommand(options);
  for (const CommandEntry &entry : commandTable()) {
    cmdline::Command *command = commandAt(*root, entry.path);
    ASSERT_NE(command, nullptr) << entry.path;
    EXPECT_EQ(localCommand(*command), entry.local) << entry.path;
    EXPECT_TRUE(entry.printsRecords || markedUpTheTree(*command, kNoRecordsAnnotation))
        << entry.path;
    EXPECT_EQ(static_cast<bool>(command->completeArgs), entry.firstArgument != LiveNames::none)
        << entry.path;
  }
}

// A path that names nothing is returned, not skipped; the rest of the table still applies.
TEST(CommandTable, ApplyReturnsThePathsThatNameNothing) {
  cmdline::Command root;
  root.use = "vantor";
  auto &group = root.add(std::make_unique<cmdline::Command>());
  group.use = "pod";
  auto &logs = group.add(std::make_unique<cmdline::Command>());
  logs.use = "logs POD";
  const CommandEntry table[] = {
      {.path = "pod lgos", .printsRecords = false},
      {.path = "pod logs", .local = true, .printsRecords = false},
      {.path = "pods", .printsRecords = false},
  };
  RootOptions options;
  EXPECT_EQ(applyCommandProperties(root, options, table),
            (std::vector<std::string_view>{"pod lgos", "pods"}));
  EXPECT_TRUE(localCommand(logs));
  EXPECT_TRUE(markedUpTheTree(logs, kNoRecordsAnnotation));
  EXPECT_FALSE(markedUpTheTree(group, kNoRecordsAnnotation));
}

} // namespace
} // namespace vantor::cli
