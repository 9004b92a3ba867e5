#include "cmdline/command.h"
#include "cmdline_sample_tree.h"

#include <gtest/gtest.h>

namespace vantor::cmdline {
namespace {

using testing::runTree;
using testing::SampleTree;

constexpr const char *kGlobalFlags = "Global Flags:\n"
                                     "  -o, --output string   output format (default \"table\")\n"
                                     "      --server string   API server URL\n"
                                     "  -v, --verbose         log every call\n";

TEST(Help, RootListsCommandsAlphabeticallyInTheProgramsColumn) {
  SampleTree t;
  auto r = runTree(*t.root, {"--help"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(r.out, "vantor talks to the platform\n"
                   "\n"
                   "Usage:\n"
                   "  vantor [command]\n"
                   "\n"
                   "Available Commands:\n"
                   "  completion     Generate the autocompletion script for the specified shell\n"
                   "  help [command] Help about any command\n"
                   "  placement      Manage model placements\n"
                   "  version        Print the version\n"
                   "\n"
                   "Flags:\n"
                   "  -h, --help            help for vantor\n"
                   "  -o, --output string   output format (default \"table\")\n"
                   "      --server string   API server URL\n"
                   "  -v, --verbose         log every call\n"
                   "\n"
                   "Use \"vantor [command] --help\" for more information about a command.\n");
}

TEST(Help, GroupShowsAliasesSubcommandsAndGlobalFlags) {
  SampleTree t;
  auto r = runTree(*t.root, {"placement", "--help"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(r.out, std::string("Manage model placements\n"
                               "\n"
                               "Usage:\n"
                               "  vantor placement [command]\n"
                               "\n"
                               "Aliases:\n"
                               "  placement, placements, mplace\n"
                               "\n"
                               "Available Commands:\n"
                               "  create [NAME] Order a placement\n"
                               "  list          List placements\n"
                               "  rollback NAME Roll a placement back\n"
                               "  show NAME     Show one placement\n"
                               "\n"
                               "Flags:\n"
                               "  -h, --help   help for placement\n"
                               "\n") +
                       kGlobalFlags +
                       "\n"
                       "Use \"vantor placement [command] --help\" for more information about a "
                       "command.\n");
}

TEST(Help, LeafShowsLongHelpUseLineExamplesAndFlags) {
  SampleTree t;
  auto r = runTree(*t.root, {"placement", "create", "-h"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(r.out, std::string("Order a placement.\n"
                               "The engine arguments follow \"--\".\n"
                               "\n"
                               "Usage:\n"
                               "  vantor placement create [NAME] [flags] [-- ENGINE ARGS...]\n"
                               "\n"
                               "Examples:\n"
                               "  vantor placement create my-qwen --limit 2\n"
                               "\n"
                               "Flags:\n"
                               "  -e, --env stringArray    environment variable NAME=VALUE\n"
                               "                           (repeatable)\n"
                               "  -f, --files strings      files to upload (default [a,b])\n"
                               "  -h, --help               help for create\n"
                               "  -i, --interactive        keep stdin open\n"
                               "  -l, --limit int32        how many (default 10)\n"
                               "      --size int           size in bytes\n"
                               "      --timeout duration   how long to wait (default 5m0s)\n"
                               "  -t, --tty                allocate a terminal\n"
                               "\n") +
                       kGlobalFlags);

  auto version = runTree(*t.root, {"version", "--help"});
  EXPECT_EQ(version.out, std::string("Print the version\n"
                                     "\n"
                                     "Usage:\n"
                                     "  vantor version [flags]\n"
                                     "\n"
                                     "Flags:\n"
                                     "  -h, --help   help for version\n"
                                     "\n") +
                             kGlobalFlags);
}

TEST(Help, HelpCommandShowsTheSameTextAsTheFlag) {
  struct Case {
    std::vector<std::string> viaCommand, viaFlag;
  };
  const Case cases[] = {
      {{"help"}, {"--help"}},
      {{"help", "placement"}, {"placement", "--help"}},
      {{"help", "placements", "create"}, {"placement", "create", "-h"}},
      {{"help", "completion", "bash"}, {"completion", "bash", "--help"}},
  };
  for (const auto &c : cases) {
    SampleTree t;
    auto viaCommand = runTree(*t.root, c.viaCommand);
    auto viaFlag = runTree(*t.root, c.viaFlag);
    ASSERT_TRUE(viaCommand.status) << viaCommand.error();
    EXPECT_EQ(viaCommand.out, viaFlag.out) << text::join(c.viaCommand, " ");
    EXPECT_NE(viaCommand.out, "");
  }
}

TEST(Help, HelpCommandRejectsUnknownTopics) {
  SampleTree t;
  EXPECT_EQ(runTree(*t.root, {"help", "plaement"}).error(),
            R"(unknown command "plaement" for "vantor" - did you mean "placement"?)");
  EXPECT_EQ(runTree(*t.root, {"help", "placement", "bogus"}).error(),
            R"(unknown command "bogus" for "vantor placement")");
}

TEST(Help, CompletionCommandListsTheShells) {
  SampleTree t;
  auto r = runTree(*t.root, {"completion"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_NE(r.out.find("Available Commands:\n"
                       "  bash        Generate the autocompletion script for bash\n"
                       "  fish        Generate the autocompletion script for fish\n"
                       "  powershell  Generate the autocompletion script for powershell\n"
                       "  zsh         Generate the autocompletion script for zsh\n"),
            std::string::npos)
      << r.out;
}

// Without a layout of the program's own, the column is the name padded to the longest sibling
// name (at least 11); text-only commands are listed as help topics.
TEST(Help, DefaultLayoutAndHelpTopics) {
  Command root;
  root.use = "tool";
  auto child = [&](std::string use, std::string shortHelp, bool runnable) {
    auto command = std::make_unique<Command>();
    command->use = std::move(use);
    command->shortHelp = std::move(shortHelp);
    if (runnable) command->run = [](CommandRun &) -> Status { return {}; };
    root.add(std::move(command));
  };
  child("a-rather-long-name ARG", "Does a thing", true);
  child("go", "Goes", true);
  child("topics", "Background reading", false);
  ASSERT_TRUE(prepare(root));
  EXPECT_EQ(root.helpText(),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  a-rather-long-name Does a thing\n"
            "  completion         Generate the autocompletion script for the specified shell\n"
            "  go                 Goes\n"
            "  help               Help about any command\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for tool\n"
            "\n"
            "Additional help topics:\n"
            "  tool topics Background reading\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(Help, UseLineAddsFlagsOnlyWhenMissing) {
  SampleTree t;
  ASSERT_TRUE(prepare(*t.root));
  EXPECT_EQ(t.create->useLine(), "vantor placement create [NAME] [flags] [-- ENGINE ARGS...]");
  EXPECT_EQ(t.placement->find("show")->useLine(), "vantor placement show NAME [flags]");
  EXPECT_EQ(t.placement->find("show")->commandPath(), "vantor placement show");
  Command lone;
  lone.use = "lone ARG";
  EXPECT_EQ(lone.useLine(), "lone ARG");
}

} // namespace
} // namespace vantor::cmdline
