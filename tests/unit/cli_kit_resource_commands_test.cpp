/*
 * Runs the generic show, list and delete commands through the real command framework with fake
 * client calls, and compares what was asked, printed and returned. ResourceFixture owns the root
 * command, the options and the streams; a test hands it a built command, and run parses the
 * arguments and executes it. Names containing control characters are passed to the calls unchanged
 * but escaped in the text shown to people. Cases build their own fixture, so flags and output do
 * not leak from one row to the next.
 */
#include "apitypes/fields.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/style.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

struct Item {
  std::string name;
  std::string phase;
};
// The name is written even when empty, while an empty phase is left out of structured output; the
// list test relies on this for item b.
VANTOR_FIELDS(Item, (name, "name", kAlways), (phase, "phase", kOmitEmpty));

// A resource command under a root with --output, run through the framework. The client calls
// are fakes that record what they were asked; the client itself is built for a server that is
// never called.
struct ResourceFixture {
  // The --output flag writes into this object and the command under test is built from it too, so
  // both must use the same fixture's options or the -o value would not reach the command.
  RootOptions options;
  cmdline::Command root;
  std::vector<std::string> asked; // the names the fake calls were given
  std::ostringstream out, err;
  std::istringstream in;

  ResourceFixture() {
    options.server = "http://127.0.0.1:9";
    options.token = "unused";
    root.use = "vantor";
    // The flag stores through this pointer, so options has to stay alive and in place until the
    // run is over; "table" is what a run without -o gets.
    root.persistentFlags().addString(&options.output.name, "output", "o", "table", "output format");
  }

  Status run(std::unique_ptr<cmdline::Command> command, std::vector<std::string> args) {
    // The name has to be read before the move below empties the pointer. It goes in front of the
    // given arguments, so {"wanted", "-o", "json"} for a show command is executed as show wanted
    // -o json.
    args.insert(args.begin(), command->name());
    root.add(std::move(command));
    return cmdline::execute(root, args, cmdline::Streams{in, out, err}, Context()).status;
  }
};

// The server's name carries an escape sequence: it is shown for people, kept for scripts.
constexpr const char *kHostileName = "a\x1b[2Jb";

TEST(ResourceShowCommand, PrintsTheFetchedRecordStructuredOrAsText) {
  struct Case {
    std::string output;
    std::string want;
  };
  const Case cases[] = {
      {"table", "item a^[[2Jb is Live\n"},
      {"json", "{\n  \"name\": \"a\\u001b[2Jb\",\n  \"phase\": \"Live\"\n}\n"},
      {"yaml", "name: \"a\\x1B[2Jb\"\nphase: Live\n"},
  };
  for (const Case &c : cases) {
    ResourceFixture fixture;
    const Status status = fixture.run(
        resourceShowCommand(
            fixture.options, {.use = "show NAME", .shortHelp = "Show one item"},
            [&](const client::Client &, const Context &, std::string_view name) -> Result<Item> {
              // The call receives a view, so the fixture stores its own string, which stays valid
              // after the command has finished.
              fixture.asked.emplace_back(name);
              return Item{kHostileName, "Live"};
            },
            [](const Item &item) { return "item " + item.name + " is " + item.phase + "\n"; }),
        {"wanted", "-o", c.output});
    ASSERT_TRUE(status.has_value()) << c.output << ": " << status.error().message();
    EXPECT_EQ(fixture.asked, std::vector<std::string>{"wanted"}) << c.output;
    EXPECT_EQ(fixture.out.str(), c.want) << c.output;
  }
}

TEST(ResourceListCommand, PrintsEveryItemAsOneListOrAsATable) {
  struct Case {
    std::string output;
    std::string want;
  };
  // Item b has no phase: the table row function puts "-" in its cell, while JSON drops the key
  // altogether. JSON also wraps the list in an object under "items".
  const Case cases[] = {
      {"table", "NAME  PHASE\na     Live\nb     -\n"},
      {"json", "{\n  \"items\": [\n    {\n      \"name\": \"a\",\n      \"phase\": \"Live\"\n    "
               "},\n    {\n      \"name\": \"b\"\n    }\n  ]\n}\n"},
  };
  for (const Case &c : cases) {
    ResourceFixture fixture;
    const Status status =
        fixture.run(unpagedResourceListCommand<Item>(
                        fixture.options, "List items",
                        [](const client::Client &, const Context &) -> Result<std::vector<Item>> {
                          return std::vector<Item>{{"a", "Live"}, {"b", ""}};
                        },
                        {{"NAME", "PHASE"},
                         [](const Item &item) -> TableRow {
                           return {item.name, item.phase.empty() ? "-" : item.phase};
                         },
                         1}),
                    {"-o", c.output});
    ASSERT_TRUE(status.has_value()) << c.output << ": " << status.error().message();
    EXPECT_EQ(fixture.out.str(), c.want) << c.output;
  }
}

TEST(ResourceDeleteCommand, ReportsOnlyWhatWasRemoved) {
  struct Case {
    const char *name;
    // What the fake call returns; a default Status stands for success.
    Status removed;
    std::string out;
    std::string error; // empty: none
  };
  const Case cases[] = {
      {"removed", {}, "item a^[[2Jb deleted\n", ""},
      {"refused", fail("still in use"), "", "still in use"},
  };
  for (const Case &c : cases) {
    ResourceFixture fixture;
    const Status status =
        fixture.run(resourceDeleteCommand(
                        fixture.options, {.use = "delete NAME", .shortHelp = "Delete an item"},
                        [&](const client::Client &, const Context &, std::string_view name) {
                          fixture.asked.emplace_back(name);
                          return c.removed;
                        },
                        saysDeleted("item")),
                    {kHostileName});
    // The call must get the name with its raw ESC byte, since an escaped name would address a
    // different item. Only the printed confirmation uses the ^[ form.
    EXPECT_EQ(fixture.asked, std::vector<std::string>{kHostileName}) << c.name;
    EXPECT_EQ(fixture.out.str(), c.out) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << c.name;
    } else {
      ASSERT_FALSE(status.has_value()) << c.name;
      EXPECT_EQ(status.error().message(), c.error) << c.name;
    }
  }
}

TEST(ConfirmedDeleteCommand, RemovesNothingUntilConfirmed) {
  // The row without --yes expects a refusal with a hint, which is what a run without a terminal
  // gives; with one, the command would ask and the test would wait for an answer.
  if (isTTY()) GTEST_SKIP() << "a terminal would be asked";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> asked;
    std::string out;
    std::string error; // empty: none
  };
  const Case cases[] = {
      {{"a"}, {}, "", "deleting \"a\" stops it - re-run with --yes"},
      {{"a", "--yes"}, {"a"}, "item \"a\" deleted\n", ""},
  };
  for (const Case &c : cases) {
    ResourceFixture fixture;
    const Status status = fixture.run(
        confirmedDeleteCommand(fixture.options,
                               {.noun = "item",
                                .shortHelp = "Delete an item",
                                .yesHelp = "confirm",
                                .consequence = "stops it"},
                               [&](const client::Client &, const Context &, std::string_view name) {
                                 fixture.asked.emplace_back(name);
                                 return Status{};
                               }),
        c.args);
    // An empty list proves that the refusal came before the client call, not after it. The
    // argument count, 1 or 2, tells the two rows apart in a failure message.
    EXPECT_EQ(fixture.asked, c.asked) << c.args.size();
    EXPECT_EQ(fixture.out.str(), c.out) << c.args.size();
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << c.args.size();
    } else {
      ASSERT_FALSE(status.has_value()) << c.args.size();
      EXPECT_EQ(status.error().message(), c.error) << c.args.size();
    }
  }
}

} // namespace
} // namespace vantor::cli
