/*
 * Runs whole command lines against a sample tree and checks which command was selected, what its
 * flags and positional words became, and which text or error came out. SampleTree owns the tree
 * together with the variables its flags are bound to, and its actions record the path and words
 * they ran with; runTree returns the status, both output streams and the selected command. The
 * tests follow a run from the clash check over the whole tree through command selection, flag
 * parsing, required flags and validators to the pre-run hook and the action. A refused run is
 * expected to leave ranPath empty.
 */
#include "cmdline/command.h"
#include "cmdline/shadowing.h"
#include "cmdline_sample_tree.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantor::cmdline {
namespace {

using namespace std::chrono_literals;
using testing::RunResult;
using testing::runTree;
using testing::SampleTree;
using List = std::vector<std::string>;

TEST(Execute, FlagsMayStandAnywhereAndDashEndsThem) {
  SampleTree t;
  // One positional word, my-qwen, stands before "--", so the recorded position is 1. The three
  // words behind it are passed on untouched although they look like flags.
  auto r = runTree(*t.root, {"-o", "json", "placement", "create", "my-qwen", "--limit", "5", "--",
                             "--model", "x", "-v"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(t.ranPath, "vantor placement create");
  EXPECT_EQ(t.ranArgs, (List{"my-qwen", "--model", "x", "-v"}));
  EXPECT_EQ(t.ranArgsLenAtDash, 1);
  EXPECT_EQ(t.output, "json");
  EXPECT_EQ(t.limit, 5);
  EXPECT_FALSE(t.verbose); // "-v" came after "--"
  // output belongs to the root, yet asking the selected command finds it: flagChanged covers
  // inherited flags as well as own ones.
  EXPECT_TRUE(t.create->flagChanged("output"));
  EXPECT_TRUE(t.create->flagChanged("limit"));
  EXPECT_FALSE(t.create->flagChanged("verbose"));
  EXPECT_EQ(r.command, t.create);
}

TEST(Execute, RecordsTheDashPositionAmongPositionalWords) {
  struct Case {
    List args;
    List want;
    int atDash;
  };
  // -1 means that no "--" was typed, while 0 means that it came before any positional word. Flags
  // are not counted, so "a -i -- b" gives 1. Just the first "--" is dropped; a second one is kept
  // as a word, and so is a lone "-".
  const Case cases[] = {
      {{"placement", "create"}, {}, -1},
      {{"placement", "create", "a", "b"}, {"a", "b"}, -1},
      {{"placement", "create", "--"}, {}, 0},
      {{"placement", "create", "--", "-x", "--"}, {"-x", "--"}, 0},
      {{"placement", "create", "a", "-i", "--", "b"}, {"a", "b"}, 1},
      {{"placement", "create", "-", "a"}, {"-", "a"}, -1},
  };
  for (const auto &c : cases) {
    SampleTree t;
    auto r = runTree(*t.root, c.args);
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_EQ(t.ranArgs, c.want) << text::join(c.args, " ");
    EXPECT_EQ(t.ranArgsLenAtDash, c.atDash) << text::join(c.args, " ");
  }
}

TEST(Execute, AcceptsEveryValueForm) {
  // In -il7 the bool i takes no value, so reading goes on to l, which takes the rest, 7. In "-l
  // -7" the next word is the value even though it starts with a dash.
  for (const List &form : {List{"--limit", "7"}, List{"--limit=7"}, List{"-l", "7"}, List{"-l7"},
                           List{"-l=7"}, List{"-il7"}, List{"-l", "-7"}}) {
    SampleTree t;
    List args = {"placement", "create"};
    args.insert(args.end(), form.begin(), form.end());
    auto r = runTree(*t.root, args);
    ASSERT_TRUE(r.status) << text::join(form, " ") << ": " << r.error();
    // The last form stores -7, hence the absolute value.
    EXPECT_EQ(std::abs(t.limit), 7) << text::join(form, " ");
    // An empty list shows that the flag consumed its value instead of leaving it behind as a
    // positional word.
    EXPECT_TRUE(t.ranArgs.empty()) << text::join(form, " ");
  }
}

TEST(Execute, ReadsBoolForms) {
  struct Case {
    List words;
    bool interactive, tty;
    List args;
  };
  // A bool takes a value just through "=", for long names and shorthands alike. That is why "--tty
  // false" turns tty on and leaves "false" as a positional word.
  const Case cases[] = {
      {{"-it"}, true, true, {}},
      {{"-ti", "name"}, true, true, {"name"}},
      {{"--tty", "false"}, false, true, {"false"}}, // a bool never takes the next word
      {{"--tty=false"}, false, false, {}},
      {{"--tty=1", "-i=F"}, false, true, {}},
      {{"--tty=TRUE", "--interactive=0"}, false, true, {}},
      {{"-t=true"}, false, true, {}},
  };
  for (const auto &c : cases) {
    SampleTree t;
    List args = {"placement", "create"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = runTree(*t.root, args);
    ASSERT_TRUE(r.status) << text::join(c.words, " ") << ": " << r.error();
    EXPECT_EQ(t.interactive, c.interactive) << text::join(c.words, " ");
    EXPECT_EQ(t.tty, c.tty) << text::join(c.words, " ");
    EXPECT_EQ(t.ranArgs, c.args) << text::join(c.words, " ");
  }
}

TEST(Execute, ReadsListsIntegersAndDurations) {
  SampleTree t;
  // --files splits at commas, so x,y gives two entries, and the quoted "z,1" from -f is appended
  // as one. --env keeps A=1,2 whole, and --env=B=3 is cut at the first "=" alone, which leaves B=3
  // as the value.
  auto r = runTree(*t.root, {"placement", "create", "--files", "x,y", "-f", R"("z,1")", "-e",
                             "A=1,2", "--env=B=3", "--size", "0x10", "--timeout", "1h30m"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(t.files, (List{"x", "y", "z,1"}));
  EXPECT_EQ(t.env, (List{"A=1,2", "B=3"}));
  EXPECT_EQ(t.size, 16);
  EXPECT_EQ(t.timeout, 90min);
  EXPECT_EQ(t.limit, 10); // untouched default
}

TEST(Execute, ReportsFlagErrors) {
  struct Case {
    List words;
    const char *error;
  };
  // The integer cases sit beyond their types: 3000000000 exceeds the 32-bit maximum 2147483647,
  // and 9223372036854775808 is one more than 64 bits hold. For a shorthand cluster the message
  // quotes what is left when reading stops: in -ixt the i is already consumed, so the text says
  // -xt.
  const Case cases[] = {
      {{"--limit", "abc"},
       R"(invalid argument "abc" for "-l, --limit" flag: parsing "abc": invalid syntax)"},
      {{"-l3000000000"},
       R"(invalid argument "3000000000" for "-l, --limit" flag: parsing "3000000000": value out of range)"},
      {{"--size=9223372036854775808"},
       R"(invalid argument "9223372036854775808" for "--size" flag: parsing "9223372036854775808": value out of range)"},
      {{"--timeout", "5x"},
       R"(invalid argument "5x" for "--timeout" flag: time: unknown unit "x" in duration "5x")"},
      {{"--tty=maybe"},
       R"(invalid argument "maybe" for "-t, --tty" flag: parsing "maybe": invalid syntax)"},
      {{"--files", R"(a"b)"},
       R"(invalid argument "a\"b" for "-f, --files" flag: parse error at column 2: bare " in non-quoted-field)"},
      {{"--server"}, "flag needs an argument: --server"},
      {{"-l"}, "flag needs an argument: 'l' in -l"},
      {{"-il"}, "flag needs an argument: 'l' in -l"},
      {{"--foo"}, "unknown flag: --foo"},
      {{"--foo=bar"}, "unknown flag: --foo"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-ixt"}, "unknown shorthand flag: 'x' in -xt"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
  };
  for (const auto &c : cases) {
    SampleTree t;
    List args = {"placement", "create"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = runTree(*t.root, args);
    EXPECT_EQ(r.error(), c.error) << text::join(c.words, " ");
    EXPECT_EQ(t.ranPath, "") << "the action must not run";
    EXPECT_EQ(r.out, "");
  }
}

TEST(Execute, PersistentFlagsReachEveryDescendant) {
  SampleTree t;
  // The three root flags stand behind the group word or the subcommand, each in a different form
  // of position or type, and still reach the root's variables.
  auto r = runTree(*t.root, {"placement", "-v", "list", "--server", "https://x", "-o", "yaml"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(t.ranPath, "vantor placement list");
  EXPECT_TRUE(t.verbose);
  EXPECT_EQ(t.server, "https://x");
  EXPECT_EQ(t.output, "yaml");
  // The flag belongs to the root, so giving it behind a subcommand marks it as given there too.
  EXPECT_TRUE(t.root->flagChanged("server"));
  // A flag of one command is unknown to its siblings and parents.
  SampleTree u;
  EXPECT_EQ(runTree(*u.root, {"placement", "list", "--limit", "1"}).error(),
            "unknown flag: --limit");
}

TEST(Execute, FlagBeforeItsCommandWordIsFoundLater) {
  SampleTree t;
  // --limit belongs to create, which is not yet known when the word is met. Reading it must wait
  // until the command is selected, and 3 must not be taken for a command name.
  auto r = runTree(*t.root, {"--limit", "3", "placement", "create"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(t.limit, 3);
  EXPECT_EQ(t.ranPath, "vantor placement create");
}

TEST(Execute, AliasesSelectCommands) {
  // The two lines use aliases on different levels, and the recorded path holds the real names, so
  // actions need not know how they were called.
  for (const List &words : {List{"placements", "ls"}, List{"mplace", "list"}}) {
    SampleTree t;
    auto r = runTree(*t.root, words);
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_EQ(t.ranPath, "vantor placement list");
  }
}

TEST(Execute, RequiredFlagsMustBeGiven) {
  SampleTree t;
  // Missing flags are named together in one message, and a flag that was given drops out of it.
  EXPECT_EQ(runTree(*t.root, {"placement", "rollback", "x"}).error(),
            R"(required flag(s) "reason", "to" not set)");
  EXPECT_EQ(runTree(*t.root, {"placement", "rollback", "x", "--to", "3"}).error(),
            R"(required flag(s) "reason" not set)");
  EXPECT_EQ(t.ranPath, "");
  // A fresh tree, so that the --to given above can play no part here.
  SampleTree u;
  auto r = runTree(*u.root, {"placement", "rollback", "x", "--to=", "--reason", "oops"});
  ASSERT_TRUE(r.status) << r.error(); // an empty value is still given
  EXPECT_EQ(u.ranPath, "vantor placement rollback");
}

TEST(Execute, DeprecatedFlagsWorkWithANotice) {
  SampleTree t;
  // The notice goes to the error stream, which keeps the normal output usable for scripts. The
  // value still lands in the flag's own variable.
  auto r = runTree(*t.root, {"placement", "create", "--class", "gold"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(t.flavorClass, "gold");
  EXPECT_EQ(r.err, "Flag --class has been deprecated, use --flavor\n");
  EXPECT_EQ(r.out, "");
}

TEST(Execute, UnknownCommandsNameThePathAndSuggest) {
  struct Case {
    List args;
    const char *error;
  };
  // Suggestions ignore case, accept a prefix such as plac and also consider aliases: mplac is
  // nearer to mplace than to placement. tcsh is two edits away from bash, fish and zsh alike, and
  // bash is expected; elvish is three away from fish and gets no suggestion. After "--" a word no
  // longer selects a command, so even list is unknown there. An unknown command is reported before
  // an unknown flag.
  const Case cases[] = {
      {{"plaement"}, R"(unknown command "plaement" for "vantor" - did you mean "placement"?)"},
      {{"PLACEMENT"}, R"(unknown command "PLACEMENT" for "vantor" - did you mean "placement"?)"},
      {{"plac", "list"}, R"(unknown command "plac" for "vantor" - did you mean "placement"?)"},
      {{"mplac"}, R"(unknown command "mplac" for "vantor" - did you mean "mplace"?)"},
      {{"hlep"}, R"(unknown command "hlep" for "vantor" - did you mean "help"?)"},
      {{"frobnicate"}, R"(unknown command "frobnicate" for "vantor")"},
      {{"debugx"}, R"(unknown command "debugx" for "vantor")"}, // hidden: never suggested
      {{"placement", "lst"},
       R"(unknown command "lst" for "vantor placement" - did you mean "list"?)"},
      {{"placement", "bogus", "--bogus"}, R"(unknown command "bogus" for "vantor placement")"},
      {{"placement", "--", "list"}, R"(unknown command "list" for "vantor placement")"},
      {{"completion", "tcsh"},
       R"(unknown command "tcsh" for "vantor completion" - did you mean "bash"?)"},
      {{"completion", "elvish"}, R"(unknown command "elvish" for "vantor completion")"},
      {{"version", "extra"}, R"(unknown command "extra" for "vantor version")"},
  };
  for (const auto &c : cases) {
    SampleTree t;
    auto r = runTree(*t.root, c.args);
    EXPECT_EQ(r.error(), c.error) << text::join(c.args, " ");
    EXPECT_EQ(r.out, "") << text::join(c.args, " ");
  }
}

TEST(Execute, GroupWithoutWordsPrintsItsHelp) {
  SampleTree t;
  // Flags do not count as words, so the group still has nothing to run and prints its help, with
  // success as the status.
  auto r = runTree(*t.root, {"placement", "-o", "json"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(r.out, t.placement->helpText());
  EXPECT_EQ(t.preRunPath, "") << "help runs no hook";
  auto root = runTree(*t.root, {});
  ASSERT_TRUE(root.status);
  EXPECT_EQ(root.out, t.root->helpText());
}

TEST(Execute, HelpFlagPrintsHelpInsteadOfRunning) {
  // Help wins wherever it stands: before another valid flag or inside the cluster -ih, where i is
  // read first.
  for (const List &args :
       {List{"placement", "create", "--help"}, List{"placement", "create", "-h", "--limit", "4"},
        List{"placement", "create", "-ih"}}) {
    SampleTree t;
    auto r = runTree(*t.root, args);
    ASSERT_TRUE(r.status) << r.error();
    EXPECT_EQ(r.out, t.create->helpText());
    EXPECT_EQ(t.ranPath, "");
  }
}

TEST(Execute, ValidatorsCheckPositionalWords) {
  SampleTree t;
  EXPECT_EQ(runTree(*t.root, {"placement", "show"}).error(), "accepts 1 arg(s), received 0");
  EXPECT_EQ(runTree(*t.root, {"placement", "show", "a", "b"}).error(),
            "accepts 1 arg(s), received 2");
  EXPECT_EQ(runTree(*t.root, {"placement", "list", "x"}).error(),
            R"(unknown command "x" for "vantor placement list")");
  // The same tree accepts a correct line after two refusals, so a failed check must leave nothing
  // behind that blocks the next run.
  ASSERT_TRUE(runTree(*t.root, {"placement", "show", "a"}).status);

  struct Case {
    ArgsValidator validator;
    int count;
    const char *error; // empty: passes
  };
  const Case cases[] = {
      {args::exactly(2), 2, ""},
      {args::exactly(2), 3, "accepts 2 arg(s), received 3"},
      {args::atMost(1), 1, ""},
      {args::atMost(1), 2, "accepts at most 1 arg(s), received 2"},
      {args::atLeast(2), 2, ""},
      {args::atLeast(2), 1, "requires at least 2 arg(s), only received 1"},
      {args::range(1, 2), 0, "accepts between 1 and 2 arg(s), received 0"},
      {args::range(1, 2), 2, ""},
      {args::range(1, 2), 3, "accepts between 1 and 2 arg(s), received 3"},
      {args::any(), 5, ""},
      {args::none(), 0, ""},
  };
  for (const auto &c : cases) {
    // The validator is called directly with count copies of "w", as the number of words matters
    // here and not their text. Limits are inclusive: range(1, 2) accepts 2 and refuses 0 and 3.
    const auto status = c.validator(*t.create, List(static_cast<std::size_t>(c.count), "w"));
    EXPECT_EQ(status ? "" : status.error().message(), c.error);
  }
}

TEST(Execute, NearestPreRunHookRunsBeforeTheAction) {
  SampleTree t;
  std::vector<std::string> order;
  t.root->persistentPreRun = [&](CommandRun &run) -> Status {
    order.push_back("root hook for " + run.command.name());
    return {};
  };
  // at(0) throws when there is no positional word, so lines that reach this hook must pass one, as
  // "n" does below. It also shows that the words are parsed before the hook runs.
  t.placement->persistentPreRun = [&](CommandRun &run) -> Status {
    order.push_back("placement hook for " + run.command.name() + " " + run.args.at(0));
    return {};
  };
  t.create->run = [&](CommandRun &) -> Status {
    order.push_back("create");
    return {};
  };
  ASSERT_TRUE(runTree(*t.root, {"placement", "create", "n"}).status);
  ASSERT_TRUE(runTree(*t.root, {"version"}).status);
  // Hooks do not chain: create runs the placement hook alone, and version, which has no nearer
  // one, falls back to the root's.
  EXPECT_EQ(order, (List{"placement hook for create n", "create", "root hook for version"}));

  // A failing hook stops the command, and its error is returned as it is.
  t.placement->persistentPreRun = [](CommandRun &) -> Status { return fail("hook says no"); };
  // The root hook and the action both write to this list, so finding it empty afterwards proves
  // that neither ran.
  order.clear();
  EXPECT_EQ(runTree(*t.root, {"placement", "create"}).error(), "hook says no");
  EXPECT_TRUE(order.empty());
}

TEST(Execute, ReportsTheSelectedCommandAlsoOnFailure) {
  SampleTree t;
  auto r = runTree(*t.root, {"-v", "placement", "show"});
  EXPECT_FALSE(r.status);
  // ASSERT because the pointer is dereferenced next. The validator refused the missing word, but
  // by then the command was selected and -v parsed, and both stay visible to the caller.
  ASSERT_EQ(r.command, t.placement->find("show"));
  EXPECT_TRUE(r.command->flagChanged("verbose"));

  // The action writes to both streams before it fails, and that text must survive next to the
  // error.
  t.create->run = [](CommandRun &run) -> Status {
    run.out << "out:" << run.args.size();
    run.err << "err";
    return fail("action failed");
  };
  auto failed = runTree(*t.root, {"placement", "create", "a"});
  EXPECT_EQ(failed.error(), "action failed");
  EXPECT_EQ(failed.out, "out:1");
  EXPECT_EQ(failed.err, "err");
}

TEST(Execute, ShadowingAnInheritedFlagIsRefused) {
  {
    SampleTree t;
    std::string mine;
    t.create->flags().addString(&mine, "output", "", "", "clashes by name");
    // version has nothing to do with the clash, yet it is refused: the check covers the whole tree
    // before a command is selected, which is also why the reported command is null.
    auto r = runTree(*t.root, {"version"});
    EXPECT_EQ(r.error(), R"(flag --output of "vantor placement create" clashes with flag )"
                         R"(--output of "vantor" (name output))");
    EXPECT_EQ(r.command, nullptr);
  }
  {
    SampleTree t;
    bool mine = false;
    // The names differ and just the letter v is shared, which is enough for a clash.
    t.placement->persistentFlags().addBool(&mine, "verbosity", "v", false, "clashes by letter");
    EXPECT_EQ(runTree(*t.root, {"version"}).error(),
              R"(flag --verbosity of "vantor placement" clashes with flag --verbose of )"
              R"("vantor" (shorthand v))");
  }
}

TEST(Execute, AnOwnFlagMayShadowAnInheritedOneByAnnotation) {
  SampleTree t;
  std::string store;
  t.create->flags().addString(&store, "output", "", "", "where the result goes");
  // The annotation's value names the inherited flag to be replaced; without it the same
  // declaration is refused, as in the test above.
  t.create->annotations[kShadowsAnnotation] = "output";
  auto r = runTree(*t.root, {"placement", "create", "x", "--output", "hf:org/repo"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(store, "hf:org/repo");
  EXPECT_EQ(t.output, "table") << "the global flag keeps its default";
  // The inherited flag's shorthand is gone with it, and help lists only the own flag.
  auto shorthand = runTree(*t.root, {"placement", "create", "x", "-o", "json"});
  EXPECT_FALSE(shorthand.status);
  auto help = runTree(*t.root, {"placement", "create", "--help"});
  ASSERT_TRUE(help.status);
  EXPECT_NE(help.out.find("--output string"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("where the result goes"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("-o, --output"), std::string::npos) << help.out;
  // Elsewhere the global flag works as before.
  ASSERT_TRUE(runTree(*t.root, {"placement", "list", "-o", "yaml"}).status);
  // The annotation acts on create alone, so its sibling list still writes to the root's variable.
  EXPECT_EQ(t.output, "yaml");
}

TEST(Execute, OwnShorthandHTakesPrecedenceOverHelp) {
  SampleTree t;
  std::string host;
  // A command's own h takes the letter away from the help flag, so -h now expects a value, and
  // help is reached through --help.
  t.create->flags().addString(&host, "host", "h", "", "host name");
  auto r = runTree(*t.root, {"placement", "create", "-h", "example.org"});
  ASSERT_TRUE(r.status) << r.error();
  EXPECT_EQ(host, "example.org");
  auto help = runTree(*t.root, {"placement", "create", "--help"});
  ASSERT_TRUE(help.status);
  // The six leading spaces are the column where a shorthand would stand.
  EXPECT_NE(help.out.find("      --help "), std::string::npos) << help.out;
}

TEST(Execute, RunsAgainOnTheSameTree) {
  SampleTree t;
  ASSERT_TRUE(runTree(*t.root, {"version"}).status);
  ASSERT_TRUE(runTree(*t.root, {"placement", "list"}).status);
  // The framework's commands and flags were added once.
  int helpCommands = 0;
  // The comparison adds 0 or 1 for each child, so a help command added again by the second run
  // would make the count 2.
  for (const auto &child : t.root->commands())
    helpCommands += child->name() == "help";
  EXPECT_EQ(helpCommands, 1);
  EXPECT_EQ(t.root->flags().all().size(), 1u);
}

} // namespace
} // namespace vantor::cmdline
