/*
 * Feeds half-typed command lines to the completion protocol of a sample command tree and compares
 * the text a shell script would read. completeVia puts an entry point before the typed words, runs
 * them through runTree on a new SampleTree and returns the output. The last word is the one being
 * completed; an empty one begins a new word. Proposals come one to a line, a tab before the
 * description, and the closing colon and number form a bit set: 4 keeps the shell from offering
 * file names, 0 lets it.
 */
#include "cmdline/command.h"
#include "cmdline/completion.h"
#include "cmdline_sample_tree.h"

#include <gtest/gtest.h>

namespace vantor::cmdline {
namespace {

using testing::runTree;
using testing::SampleTree;
using List = std::vector<std::string>;

// Runs the protocol's entry point as a shell script would.
std::string completeVia(const char *entry, const List &words) {
  SampleTree t;
  List args = {entry};
  args.insert(args.end(), words.begin(), words.end());
  auto r = runTree(*t.root, args);
  // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not compile in
  // a function that returns a string.
  EXPECT_TRUE(r.status) << r.error();
  return r.out;
}

TEST(Completion, ProposesWhatMayFollowTheTypedWords) {
  struct Case {
    List words;
    const char *want;
  };
  // In the -o json case the flag takes json as its value, so placements, an alias, selects the
  // group and r is matched against its subcommands. After a bare "--" the word "-" is a plain
  // positional one, hence file names and no flags.
  const Case cases[] = {
      // Subcommands (hidden ones and the protocol entry points never), then aliases.
      {{""},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "help\tHelp about any command\n"
       "placement\tManage model placements\n"
       "version\tPrint the version\n"
       ":4\n"},
      {{"pl"}, "placement\tManage model placements\n:4\n"},
      {{"mpl"}, "mplace\tManage model placements\n:4\n"},
      {{"de"}, ":4\n"},
      {{"-o", "json", "placements", "r"}, "rollback\tRoll a placement back\n:4\n"},
      {{"completion", ""},
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n"
       ":4\n"},
      // Flags: long names, shorthands only for a lone "-"; given ones only when repeatable.
      {{"placement", "create", "--li"}, "--limit\thow many\n:4\n"},
      {{"placement", "create", "--tty", "--t"}, "--timeout\thow long to wait\n:4\n"},
      {{"placement", "create", "-f", "x", "--fi"}, "--files\tfiles to upload\n:4\n"},
      {{"placement", "create", "--s"}, "--server\tAPI server URL\n--size\tsize in bytes\n:4\n"},
      {{"version", "-"},
       "--help\thelp for version\n--output\toutput format\n--server\tAPI server URL\n"
       "--verbose\tlog every call\n-h\thelp for version\n-o\toutput format\n"
       "-v\tlog every call\n:4\n"},
      // Flag values: after the flag, or inline after "=".
      {{"-o", ""}, "json\tmachine-readable\ntable\nyaml\n:4\n"},
      {{"placement", "list", "--output", "t"}, "table\n:4\n"},
      {{"--output=y"}, "--output=yaml\n:4\n"},
      {{"placement", "create", "--timeout", ""}, ":0\n"},
      {{"placement", "create", "--tty=f"}, ":4\n"},
      // Positional words: the command's own proposals, else file names.
      {{"placement", "show", ""}, "alpha\nbeta\ngamma\tthe third\n:4\n"},
      {{"placement", "show", "-v", "g"}, "gamma\tthe third\n:4\n"},
      {{"placement", "show", "alpha", ""}, ":4\n"},
      {{"placement", "create", "x", ""}, ":0\n"},
      {{"placement", "create", "--", "-"}, ":0\n"},
      {{"help", "placement", "s"}, "show\n:4\n"},
      // Words that name no command.
      {{"bogus", ""}, ":1\n"},
      {{"placement", "bogus", "--"}, ":1\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(completeVia("__complete", c.words), c.want) << "words: " << text::join(c.words, "|");
  }
}

TEST(Completion, NoDescVariantDropsDescriptions) {
  EXPECT_EQ(completeVia("__completeNoDesc", {"placement", "show", ""}), "alpha\nbeta\ngamma\n:4\n");
  EXPECT_EQ(completeVia("__completeNoDesc", {"placement", "create", "--li"}), "--limit\n:4\n");
  // Nothing typed at all counts as one empty word.
  EXPECT_EQ(completeVia("__completeNoDesc", {}), "completion\nhelp\nplacement\nversion\n:4\n");
}

TEST(Completion, EntryPointsAreHiddenAndTakeWordsVerbatim) {
  SampleTree t;
  // --help and --bogus must reach the completer as typed words; read as flags of the entry point,
  // they would print help or fail the run.
  auto r = runTree(*t.root, {"__complete", "placement", "create", "--help", "--bogus", ""});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(r.out, ":0\n");
  auto help = runTree(*t.root, {"--help"});
  EXPECT_EQ(help.out.find("__complete"), std::string::npos);
}

TEST(Completion, DescriptionsStayOnOneLine) {
  // The directive is the union of both bits, 2 + 4 = 6. The empty description of b yields no tab.
  Completions completions{{{"a", "first"}, {"b", ""}}, kCompleteNoSpace | kCompleteNoFiles};
  EXPECT_EQ(formatCompletions(completions, true), "a\tfirst\nb\n:6\n");
  EXPECT_EQ(formatCompletions(completions, false), "a\nb\n:6\n");

  SampleTree t;
  std::string value;
  // A tab would pass for the separator and a newline for a further proposal, so the expected text
  // turns the tab into a space and ends at the newline.
  t.create->flags().addString(&value, "note", "", "", "first line\tstill first\nsecond line");
  auto r = runTree(*t.root, {"__complete", "placement", "create", "--no"});
  EXPECT_EQ(r.out, "--note\tfirst line still first\n:4\n");
}

TEST(Completion, ComputedProposalsSeeTheFlagsTypedBeforeThem) {
  SampleTree t;
  std::string region;
  std::vector<std::string> prefixes;
  // The callback reads t.server when it is called, so its answers show that the --server typed
  // earlier was already stored.
  t.create->flags().addString(&region, "region", "", "", "region").completeValue =
      [&](std::string_view prefix) {
        prefixes.emplace_back(prefix);
        return List{t.server + "-a", t.server + "-b\tsecond", "other"};
      };
  auto r =
      runTree(*t.root, {"__complete", "--server", "eu", "placement", "create", "--region", "eu-"});
  EXPECT_EQ(r.out, "eu-a\neu-b\tsecond\n:4\n");
  // With the inline form the callback gets just "us", and the answers put --region= back in front.
  r = runTree(*t.root, {"__complete", "placement", "create", "--server=us", "--region=us"});
  EXPECT_EQ(r.out, "--region=us-a\n--region=us-b\tsecond\n:4\n");
  EXPECT_EQ(prefixes, (List{"eu-", "us"}));
  // Nothing computed: still no file names.
  r = runTree(*t.root, {"__complete", "placement", "create", "--region", "zz"});
  EXPECT_EQ(r.out, ":4\n");
}

} // namespace
} // namespace vantor::cmdline
