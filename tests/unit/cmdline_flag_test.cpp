/*
 * Declares flags of each value type in a FlagSet and checks how text reaches the bound variables
 * and how the flags are described in help. An add call writes the default through the pointer and
 * returns the Flag, whose set parses a text, stores it and marks the flag as given. usages then
 * renders the visible flags as an aligned block. The variables must outlive the set's use, since
 * flags write to them through pointers.
 */
#include "cmdline/flag.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantor::cmdline {
namespace {

using namespace std::chrono_literals;
using List = std::vector<std::string>;

TEST(Flag, BindsDefaultsAndTracksWhetherGiven) {
  FlagSet set;
  std::string output;
  // Starts at a value other than the default 10, so the check below proves that adding the flag
  // writes the default.
  std::int32_t limit = -1;
  Duration timeout{};
  // The returned references are used after further flags are added, so the set must not move its
  // flags when it grows.
  Flag &outputFlag = set.addString(&output, "output", "o", "table", "format");
  Flag &limitFlag = set.addInt32(&limit, "limit", "", 10, "how many");
  set.addDuration(&timeout, "timeout", "", 5min, "wait");

  EXPECT_EQ(output, "table");
  EXPECT_EQ(limit, 10);
  EXPECT_EQ(timeout, 5min);
  EXPECT_FALSE(outputFlag.changed());
  EXPECT_EQ(outputFlag.defaultText, "table");
  EXPECT_EQ(set.lookup("timeout")->defaultText, "5m0s");

  ASSERT_TRUE(outputFlag.set("json"));
  EXPECT_EQ(output, "json");
  EXPECT_TRUE(outputFlag.changed());
  // A rejected value leaves the variable and the "given" mark alone.
  EXPECT_FALSE(limitFlag.set("many"));
  EXPECT_EQ(limit, 10);
  EXPECT_FALSE(limitFlag.changed());
  // Setting the empty string still counts as given.
  ASSERT_TRUE(outputFlag.set(""));
  EXPECT_EQ(output, "");
  EXPECT_EQ(set.lookupShorthand("o"), &outputFlag);
  // limit and timeout have an empty shorthand, and an empty lookup must not find them.
  EXPECT_EQ(set.lookupShorthand(""), nullptr);
}

TEST(Flag, ListsReplaceTheirDefaultOnFirstUseAndThenAppend) {
  FlagSet set;
  List files, env;
  Flag &filesFlag = set.addStringSlice(&files, "files", "", {"a", "b"}, "files");
  Flag &envFlag = set.addStringArray(&env, "env", "", {"X=1"}, "env");
  EXPECT_EQ(filesFlag.valueText(), "[a,b]");

  ASSERT_TRUE(filesFlag.set("c,d"));
  // The first set replaced a,b with c,d; this one finds the flag already given and appends e.
  ASSERT_TRUE(filesFlag.set("e"));
  EXPECT_EQ(files, (List{"c", "d", "e"}));
  ASSERT_TRUE(envFlag.set("A=x,y"));
  ASSERT_TRUE(envFlag.set("B="));
  EXPECT_EQ(env, (List{"A=x,y", "B="}));
  // The element with a comma is quoted, so that it cannot be read as two.
  EXPECT_EQ(envFlag.valueText(), R"(["A=x,y",B=])");
  EXPECT_EQ(filesFlag.defaultText, "[a,b]");
}

TEST(Flag, TypeWordsAndZeroDefaults) {
  FlagSet set;
  std::string s;
  List l;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  bool b = false;
  Duration d{};
  struct Case {
    Flag &flag;
    const char *type;
    bool zero;
  };
  const Case cases[] = {
      {set.addString(&s, "s", "", "", ""), "string", true},
      {set.addStringSlice(&l, "sl", "", {}, ""), "strings", true},
      {set.addStringArray(&l, "sa", "", {"x"}, ""), "stringArray", false},
      {set.addInt32(&i32, "i", "", 0, ""), "int32", true},
      {set.addInt64(&i64, "j", "", 3, ""), "int", false},
      {set.addBool(&b, "b", "", true, ""), "", false},
      {set.addDuration(&d, "d", "", Duration{}, ""), "duration", true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.flag.typeName(), c.type) << c.flag.name;
    // sl and sa share one list, which holds x by now, yet sl still counts as zero: the answer must
    // come from the flag's default and not from the bound variable.
    EXPECT_EQ(c.flag.defaultIsZero(), c.zero) << c.flag.name;
  }
}

TEST(FlagUsages, AlignsNamesAndShowsNonZeroDefaults) {
  FlagSet set;
  std::string output, klass, internal;
  std::int32_t limit = 0;
  std::int64_t size = 0;
  List files, env;
  Duration timeout{};
  bool yes = false;
  set.addString(&output, "output", "o", "table", "output format");
  set.addInt32(&limit, "limit", "l", 10, "how many");
  set.addInt64(&size, "size", "", 0, "size in bytes");
  set.addStringSlice(&files, "files", "f", {"a", "b"}, "files to upload");
  set.addStringArray(&env, "env", "e", {}, "environment variable NAME=VALUE\n(repeatable)");
  set.addDuration(&timeout, "timeout", "", 5min, "how long to wait");
  set.addBool(&yes, "yes", "", false, "answer yes  ");
  set.addString(&klass, "class", "", "", "old").deprecated = "use --flavor";
  set.addString(&internal, "internal", "", "", "secret").hidden = true;

  // Lines are sorted by name, not by order of declaration. The widest left part, --timeout
  // duration with its indent, takes 24 columns, and three spaces put the descriptions at column
  // 27, where continuation lines start too. Zero defaults, trailing blanks and the deprecated and
  // hidden flags are left out.
  EXPECT_EQ(set.usages(), "  -e, --env stringArray    environment variable NAME=VALUE\n"
                          "                           (repeatable)\n"
                          "  -f, --files strings      files to upload (default [a,b])\n"
                          "  -l, --limit int32        how many (default 10)\n"
                          "  -o, --output string      output format (default \"table\")\n"
                          "      --size int           size in bytes\n"
                          "      --timeout duration   how long to wait (default 5m0s)\n"
                          "      --yes                answer yes\n");
}

TEST(FlagUsages, EmptyWhenNothingIsVisible) {
  FlagSet set;
  std::string hiddenValue;
  set.addString(&hiddenValue, "internal", "", "", "secret").hidden = true;
  EXPECT_EQ(set.usages(), "");
  EXPECT_EQ(flagUsages({}), "");
}

} // namespace
} // namespace vantor::cmdline
