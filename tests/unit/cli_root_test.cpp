/*
 * Checks the helpers around the command tree: version comparison, the usage text and column width
 * in listings, argument count errors, and the marking of local commands. The tests build small
 * trees by hand, with each parent owning the commands added to it, because several helpers look at
 * a command's siblings or ancestors.
 */
#include "cli/kit/args.h"
#include "cli/root.h"
#include "cli/tools/version.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

// The text is compared, not the numbers, so "0.57" differs from "0.57.0". From "vv0.57.0" one v
// goes and "v0.57.0" is left, which does not match "0.57.0".
TEST(SameVersion, TrimsAndIgnoresOneLeadingV) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"v0.57.0", "0.57.0", true},    {" v0.57.0\n", "v0.57.0", true}, {"0.57", "0.57.0", false},
      {"vv0.57.0", "v0.57.0", false}, {"v0.58.0", "v0.57.0", false},   {"", "", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sameVersion(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// Builds a command whose handler does nothing and succeeds. The caller owns it until add takes it
// over.
std::unique_ptr<cmdline::Command> leaf(const char *use) {
  auto c = std::make_unique<cmdline::Command>();
  c->use = use;
  c->run = [](cmdline::CommandRun &) -> Status { return {}; };
  return c;
}

// The cut comes at "[flags]", a bare "--" or a bracketed option. A required option such as
// "--server URL" stays.
TEST(ListUse, StopsAtTheFirstFlagLikeWord) {
  struct Case {
    const char *use, *listed;
  } cases[] = {
      {"create [NAME] [flags] [-- ENGINE ARGS...]", "create [NAME]"},
      {"exec POD -- COMMAND [ARG...]", "exec POD"},
      {"login --server URL [--token TOKEN | --sso]", "login --server URL"},
      {"usage [--from YYYY-MM-DD]", "usage"},
      {"show NAME", "show NAME"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(listUse(*leaf(c.use)), c.listed) << c.use;
}

TEST(UsePad, AtLeastElevenAndTheWidestSibling) {
  cmdline::Command group;
  group.use = "placement";
  auto &show = group.add(leaf("show NAME"));
  // "show NAME" has 9 characters, so the minimum of 11 applies.
  EXPECT_EQ(usePad(show), 11u);
  group.add(leaf("create [NAME] [flags] [-- ENGINE ARGS...]"));
  auto &hidden = group.add(leaf("a-very-long-hidden-command"));
  hidden.hidden = true;
  // The listed form "create [NAME]" has 13 characters and sets the width. The hidden command is
  // longer but does not count.
  EXPECT_EQ(usePad(show), 13u);
}

TEST(RequireOneArg, NamesTheArgumentTheUsageAndTheListCommand) {
  cmdline::Command root;
  root.use = "vantor";
  auto &group = root.add(std::make_unique<cmdline::Command>());
  group.use = "placement";
  auto &show = group.add(leaf("show NAME"));
  // This sibling is what lets the missing-name message point to "vantor placement list".
  group.add(leaf("list"));

  auto none = requireOneArg(show, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "missing NAME: vantor placement show needs it as its first "
                                    "argument\n  usage: vantor placement show NAME\n  the names "
                                    "are in: vantor placement list");
  auto two = requireOneArg(show, {"a", "b"});
  ASSERT_FALSE(two);
  // Only the first line is pinned here; what follows it is left open.
  EXPECT_EQ(two.error().message().rfind("too many arguments: vantor placement show takes exactly "
                                        "one NAME, got 2\n",
                                        0),
            0u);
  EXPECT_TRUE(requireOneArg(show, {"a"}));
  EXPECT_TRUE(requireAtMostOneArg(show, {}));
  EXPECT_EQ(requireAtMostOneArg(show, {"a", "b"}).error().message(),
            "too many arguments: vantor placement show takes at most one, got 2\n  usage: show "
            "NAME");
}

TEST(LocalCommand, AnnotationOrFrameworkNamesUpTheTree) {
  cmdline::Command root;
  root.use = "vantor";
  auto &admin = root.add(std::make_unique<cmdline::Command>());
  admin.use = "admin";
  // The annotation sits on the parent, and generate must inherit it. The root and version have
  // none, so they are not local.
  admin.annotations[kLocalAnnotation] = "true";
  auto &generate = admin.add(leaf("generate"));
  auto &version = root.add(leaf("version"));
  EXPECT_TRUE(localCommand(generate));
  EXPECT_FALSE(localCommand(version));
  EXPECT_FALSE(localCommand(root));
}

} // namespace
} // namespace vantor::cli
