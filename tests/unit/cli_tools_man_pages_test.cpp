/*
 * Checks the date and the set of generated manual pages, and the frame of the root page. The tree
 * tests build the real command tree with NewRootCommand, so adding, renaming or hiding a command
 * can change their outcome. The date test works through the process environment and unsets its
 * variable at the end.
 */
#include "cli/root.h"
#include "cli/tools/man_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace vantor::cli {
namespace {

using std::chrono::system_clock;

// 2026-12-18 09:00 UTC
const system_clock::time_point kNow{std::chrono::seconds(1797584400)};

TEST(ManPageDate, SourceDateEpochElseNow) {
  // An optional keeps "unset" apart from "set but empty". Both fall back to the given time, as do
  // a negative number and trailing letters; 86400 seconds is one day after the epoch, hence
  // 1970-01-02.
  const struct {
    std::optional<std::string> epoch;
    std::string date;
  } cases[] = {
      {std::nullopt, "2026-12-18"}, {"86400", "1970-01-02"}, {"1797584400", "2026-12-18"},
      {"", "2026-12-18"},           {"-5", "2026-12-18"},    {"12abc", "2026-12-18"},
  };
  for (const auto &c : cases) {
    if (c.epoch) {
      ::setenv("SOURCE_DATE_EPOCH", c.epoch->c_str(), 1);
    } else {
      ::unsetenv("SOURCE_DATE_EPOCH");
    }
    EXPECT_EQ(manPageDate(kNow), c.date) << c.epoch.value_or("(unset)");
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
}

// Every command of the program has a page of its own name, and the hidden ones have none.
TEST(ManPages, OnePerCommandOfTheTree) {
  RootOptions options;
  auto root = NewRootCommand(options);
  ASSERT_TRUE(cmdline::prepare(*root));
  std::set<std::string> names;
  for (const cmdline::Command *command : cmdline::manPageCommands(*root)) {
    // insert reports false for a name already in the set, so two commands that share a page name
    // fail here.
    EXPECT_TRUE(names.insert(cmdline::manPageName(*command)).second)
        << cmdline::manPageName(*command);
  }
  for (const char *name : {"vantor", "vantor-placement", "vantor-placement-create",
                           "vantor-completion-zsh", "vantor-control-token-rotate"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  for (const char *name : {"vantor-help", "vantor-__man-pages", "vantor-__complete"})
    EXPECT_FALSE(names.contains(name)) << name;
}

TEST(ManPages, RootPageNamesTheEnvironmentAndFiles) {
  RootOptions options;
  auto root = NewRootCommand(options);
  const std::string page = cmdline::manPage(*root, manPageInfo("v1.2.3", "2026-12-18"));
  // Searching backwards from position 0 can match just at the start, so the title line must open
  // the page. Hyphens appear as "\-", the roff escape.
  EXPECT_EQ(
      page.rfind(".TH \"VANTOR\" 1 \"2026\\-12\\-18\" \"vantor v1.2.3\" \"Vantor Manual\"\n", 0),
      0u)
      << page;
  for (const char *part : {".SH ENVIRONMENT\n", "XDG_CONFIG_HOME", ".SH FILES\n",
                           ".SH EXIT STATUS\n", "\\fBvantor\\-placement\\fR(1)"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

} // namespace
} // namespace vantor::cli
