#include "cmdline/command.h"
#include "cmdline/man_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantor::cmdline {
namespace {

TEST(RoffEscape, KeepsTextLiteral) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"--dry-run", "\\-\\-dry\\-run"},
      {"C:\\path", "C:\\epath"},
      {".hidden starts a request", "\\&.hidden starts a request"},
      {"'quoted' too", "\\&'quoted' too"},
      {"a . or ' inside is fine", "a . or ' inside is fine"},
      {"Grüße", "Gr\\[u00FC]\\[u00DF]e"},
      {"smile \xF0\x9F\x98\x80", "smile \\[u1F600]"},
      {"broken \xFF byte", "broken \\[uFFFD] byte"},
      {"cut \xC3", "cut \\[uFFFD]"},
      {"\x1b[31mred\x1b[0m", "[31mred[0m"},
      {"tab\there", "tab here"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(roffEscape(c.in), c.out) << c.in;
}

struct Tree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::string output;
  bool dryRun = false;
  std::int32_t size = 0;

  Tree() {
    root->use = "tool";
    root->shortHelp = "A tool";
    root->persistentFlags().addString(&output, "output", "o", "table", "output format");
    auto group = std::make_unique<Command>();
    group->use = "thing";
    group->aliases = {"things"};
    group->shortHelp = "Manage things";
    auto make = std::make_unique<Command>();
    make->use = "make NAME";
    make->shortHelp = "Make a thing";
    make->longHelp = "Make a thing from\nparts.\n\nFor example:\n\n\ttool thing make a\n"
                     "\t  --size 3\n.dots are text";
    make->example = "  tool thing make a\n  tool thing make b --dry-run";
    make->flags().addBool(&dryRun, "dry-run", "", false, "only show it");
    make->flags().addInt32(&size, "size", "s", 3, "how big\n(in units)");
    make->run = [](CommandRun &) -> Status { return {}; };
    auto hidden = std::make_unique<Command>();
    hidden->use = "secret";
    hidden->hidden = true;
    hidden->run = [](CommandRun &) -> Status { return {}; };
    group->add(std::move(make));
    group->add(std::move(hidden));
    root->add(std::move(group));
    EXPECT_TRUE(prepare(*root));
  }
};

const ManPageInfo kInfo{"2026-12-18", "tool v1.2.3", "Tool Manual", {{"FILES", "~/.tool"}}};

TEST(ManPage, OnePagePerAvailableCommand) {
  Tree tree;
  std::vector<std::string> names;
  for (const Command *command : manPageCommands(*tree.root))
    names.push_back(manPageName(*command));
  EXPECT_EQ(names,
            (std::vector<std::string>{"tool", "tool-completion", "tool-completion-bash",
                                      "tool-completion-fish", "tool-completion-powershell",
                                      "tool-completion-zsh", "tool-thing", "tool-thing-make"}));
}

TEST(ManPage, LeafPage) {
  Tree tree;
  const Command &make = *tree.root->find("thing")->find("make");
  EXPECT_EQ(manPage(make, kInfo),
            R"(.TH "TOOL\-THING\-MAKE" 1 "2026\-12\-18" "tool v1.2.3" "Tool Manual"
.nh
.SH NAME
tool\-thing\-make \- Make a thing
.SH SYNOPSIS
.nf
\fBtool thing make\fR NAME [flags]
.fi
.SH DESCRIPTION
Make a thing from
parts.
.PP
For example:
.PP
.RS 4
.nf
tool thing make a
  \-\-size 3
.fi
.RE
.PP
\&.dots are text
.SH EXAMPLES
.RS 4
.nf
tool thing make a
tool thing make b \-\-dry\-run
.fi
.RE
.SH OPTIONS
.TP
\fB\-\-dry\-run\fR
only show it
.TP
\fB\-h\fR, \fB\-\-help\fR
help for make
.TP
\fB\-s\fR, \fB\-\-size\fR \fIint32\fR
how big
(in units) (default 3)
.SH GLOBAL OPTIONS
.TP
\fB\-o\fR, \fB\-\-output\fR \fIstring\fR
output format (default "table")
.SH SEE ALSO
\fBtool\-thing\fR(1)
)");
}

TEST(ManPage, GroupPageListsItsCommandsAndTheRootCarriesItsSections) {
  Tree tree;
  const std::string group = manPage(*tree.root->find("thing"), kInfo);
  EXPECT_NE(group.find(".SH SYNOPSIS\n.nf\n\\fBtool thing\\fR [command]\n.fi\n"), std::string::npos)
      << group;
  EXPECT_NE(group.find(".SH ALIASES\nthing, things\n"), std::string::npos) << group;
  EXPECT_NE(group.find(".SH COMMANDS\n.TP\n\\fBtool\\-thing\\-make\\fR(1)\nMake a thing\n"),
            std::string::npos)
      << group;
  EXPECT_EQ(group.find("secret"), std::string::npos) << group;
  EXPECT_NE(group.find(".SH SEE ALSO\n\\fBtool\\fR(1),\n\\fBtool\\-thing\\-make\\fR(1)\n"),
            std::string::npos)
      << group;
  EXPECT_EQ(group.find(".SH FILES"), std::string::npos);

  const std::string root = manPage(*tree.root, kInfo);
  EXPECT_NE(root.find(".SH FILES\n~/.tool\n.SH SEE ALSO\n"), std::string::npos) << root;
}

} // namespace
} // namespace vantor::cmdline
