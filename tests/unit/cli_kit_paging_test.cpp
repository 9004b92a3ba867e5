/*
 * Covers the paging flags of list commands, from registration to the printed page. addPageFlags
 * registers --limit, --cursor and --all, onePage decides from their values and the output format
 * whether a single page is wanted, and printPage acts on that decision by fetching and printing
 * the page or by handing the work back to the caller. The printPage tests mostly run a small list
 * command through the command framework and record its fetches, so they also show whether a
 * request was made before a failure.
 */
#include "apitypes/page.h"
#include "cli/kit/paging.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

TEST(OnePage, DecidesFromTheFlagsAndTheOutput) {
  struct Case {
    const char *name;
    PageFlags flags;
    std::string output;
    bool one;
    std::string error; // empty: no error
  };
  // A limit of 0 counts as not given, which is why a cursor with limit 0 passes although the
  // accepted range is 1..500. The edges are covered by 500, which passes, and 501 and -1, which
  // fail. Paging flags are refused for "table" and for an empty format alike.
  const Case cases[] = {
      {"no paging flags: every page", {}, "json", false, ""},
      {"--all alone: every page", {0, "", true}, "table", false, ""},
      {"a limit with json", {20, "", false}, "json", true, ""},
      {"a cursor with yaml, the page size left to the server", {0, "c1", false}, "yaml", true, ""},
      {"the largest limit", {500, "", false}, "json", true, ""},
      {"--all with --limit",
       {20, "", true},
       "json",
       false,
       "--all fetches every page; it does not combine with --limit/--cursor"},
      {"--all with --cursor",
       {0, "X", true},
       "yaml",
       false,
       "--all fetches every page; it does not combine with --limit/--cursor"},
      {"a limit for a table",
       {20, "", false},
       "table",
       false,
       "--limit/--cursor page structured output - add -o json or -o yaml (a table always shows "
       "everything)"},
      {"a cursor with no output format",
       {0, "c1", false},
       "",
       false,
       "--limit/--cursor page structured output - add -o json or -o yaml (a table always shows "
       "everything)"},
      {"a limit above 500", {501, "", false}, "json", false, "--limit must be 1..500 (got 501)"},
      {"a negative limit", {-1, "", false}, "json", false, "--limit must be 1..500 (got -1)"},
      {"a negative limit with a cursor",
       {-7, "c", false},
       "yaml",
       false,
       "--limit must be 1..500 (got -7)"},
      {"an unknown format passes here and fails when printed", {5, "", false}, "xml", true, ""},
  };
  for (const Case &c : cases) {
    RootOptions options;
    options.output.name = c.output;
    const auto one = onePage(c.flags, options.output);
    if (c.error.empty()) {
      // The streamed message is evaluated only if the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(one.has_value()) << c.name << ": " << one.error().message();
      EXPECT_EQ(*one, c.one) << c.name;
    } else {
      ASSERT_FALSE(one.has_value()) << c.name;
      EXPECT_EQ(one.error().message(), c.error) << c.name;
    }
  }
}

struct Item {
  std::string name;
};
VANTOR_FIELDS(Item, (name, "name", kAlways));

// A list command with paging flags under a root with --output, run through the framework.
struct ListFixture {
  RootOptions options;
  cmdline::Command root;
  std::shared_ptr<PageFlags> flags;
  std::vector<std::pair<int, std::string>> fetched; // (limit, cursor) of every fetch
  std::ostringstream out, err;
  std::istringstream in;

  // The --output flag writes through a pointer into options and the run callback captures this, so
  // a fixture has to stay at one address while its command is in use.
  ListFixture() {
    root.use = "vantor";
    root.persistentFlags().addString(&options.output.name, "output", "o", "table", "output format");
    auto list = std::make_unique<cmdline::Command>();
    list->use = "list";
    // Parsing fills these values later, so the callback reads them when the command runs, not
    // here.
    flags = addPageFlags(*list);
    list->run = [this](cmdline::CommandRun &run) -> Status {
      auto handled = printPage(options.output, run, *flags,
                               [this](const Context &, int limit,
                                      const std::string &cursor) -> Result<apitypes::Page<Item>> {
                                 // Recorded before the page is built, so the tests can check both
                                 // the number of fetches and the exact limit and cursor passed on.
                                 fetched.emplace_back(limit, cursor);
                                 apitypes::Page<Item> page;
                                 page.items = {{"a"}, {"b"}};
                                 page.nextCursor = "next";
                                 page.hasMore = true;
                                 return page;
                               });
      if (!handled) return std::unexpected(handled.error());
      // False means that no single page was asked for; a real list command would fetch and print
      // all pages at this point.
      if (!*handled) out << "all pages\n";
      return {};
    };
    root.add(std::move(list));
  }

  Status run(std::vector<std::string> args) {
    // The subcommand goes first, so -o, a persistent flag of the root, is given after it in these
    // tests and must still be accepted there.
    args.insert(args.begin(), "list");
    return cmdline::execute(root, args, cmdline::Streams{in, out, err}, Context()).status;
  }
};

TEST(PrintPage, FetchesAndPrintsOnePage) {
  ListFixture fixture;
  ASSERT_TRUE(fixture.run({"--limit", "2", "--cursor", "c1", "-o", "json"}).has_value());
  EXPECT_EQ(fixture.fetched, (std::vector<std::pair<int, std::string>>{{2, "c1"}}));
  EXPECT_EQ(fixture.out.str(), R"({
  "items": [
    {
      "name": "a"
    },
    {
      "name": "b"
    }
  ],
  "nextCursor": "next",
  "hasMore": true
}
)");
}

TEST(PrintPage, EveryPageIsLeftToTheCaller) {
  ListFixture fixture;
  ASSERT_TRUE(fixture.run({"-o", "yaml", "--all"}).has_value());
  // With --all, printPage returns before calling the fetch function; the output comes from the
  // callback alone.
  EXPECT_TRUE(fixture.fetched.empty());
  EXPECT_EQ(fixture.out.str(), "all pages\n");
}

TEST(PrintPage, WrongFlagsFailBeforeAnyRequest) {
  ListFixture fixture;
  // Without -o the format is the default "table", which does not combine with --limit.
  const Status status = fixture.run({"--limit", "20"});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "--limit/--cursor page structured output - add -o json or "
                                      "-o yaml (a table always shows everything)");
  EXPECT_TRUE(fixture.fetched.empty());
  EXPECT_EQ(fixture.out.str(), "");
}

TEST(PrintPage, AnUnknownFormatFailsAfterTheFetch) {
  ListFixture fixture;
  const Status status = fixture.run({"--limit", "20", "-o", "xml"});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "unknown output format \"xml\" (want table, json, or yaml)");
  // onePage lets an unknown format through, so one fetch is made before printing rejects "xml".
  EXPECT_EQ(fixture.fetched.size(), 1u);
}

TEST(PrintPage, AFetchErrorIsReturned) {
  RootOptions options;
  options.output.name = "json";
  cmdline::Command command;
  std::istringstream in;
  std::ostringstream out, err;
  cmdline::CommandRun run{command, {}, -1, Context(), in, out, err};
  // Called directly because the fixture's fetch cannot fail. The fetch function here returns a
  // plain Item, so printPage is not tied to the Page type.
  const auto handled = printPage(options.output, run, PageFlags{10, "", false},
                                 [](const Context &, int, const std::string &) -> Result<Item> {
                                   return fail("server said no");
                                 });
  ASSERT_FALSE(handled.has_value());
  EXPECT_EQ(handled.error().message(), "server said no");
  EXPECT_EQ(out.str(), "");
}

TEST(AddPageFlags, RegistersTheThreeFlags) {
  cmdline::Command command;
  command.use = "list";
  addPageFlags(command);
  struct Want {
    const char *name, *type, *usage;
  };
  // The boolean --all reports an empty type name, unlike the two flags that take a value.
  const Want wants[] = {
      {"limit", "int",
       "with -o json|yaml: print one page of at most N items plus nextCursor (max 500)"},
      {"cursor", "string",
       "with -o json|yaml: continue after the page that printed this nextCursor"},
      {"all", "", "with -o json|yaml: fetch every page (the default without --limit/--cursor)"},
  };
  for (const Want &want : wants) {
    const cmdline::Flag *flag = command.flags().lookup(want.name);
    // Stops the test on a missing flag, since the checks below dereference the pointer.
    ASSERT_NE(flag, nullptr) << want.name;
    EXPECT_EQ(flag->typeName(), want.type) << want.name;
    EXPECT_EQ(flag->usage, want.usage) << want.name;
    EXPECT_EQ(flag->shorthand, "") << want.name;
    // Zero defaults matter because onePage reads 0, an empty cursor and false as flags that were
    // not given.
    EXPECT_TRUE(flag->defaultIsZero()) << want.name;
  }
}

} // namespace
} // namespace vantor::cli
