// Manual pages (roff, man macros) written from the command tree: one page per command.
#pragma once

#include "cmdline/command.h"

#include <string>
#include <vector>

namespace vantor::cmdline {

// What the header line of every page carries, and sections a program adds to one page.
struct ManPageSection {
  std::string title; // "ENVIRONMENT"
  std::string text;  // paragraphs as in long help: blank lines part them, indented lines stay
};

struct ManPageInfo {
  std::string date;   // "2026-12-18"
  std::string source; // "vantor v0.57.0"
  std::string manual; // "Vantor Manual"
  // Added to the root's page after its options.
  std::vector<ManPageSection> rootSections;
};

// "vantor-placement-create": the command path joined by hyphens.
std::string manPageName(const Command &command);

// The commands that get a page: `root` and every available command below it (hidden ones and
// `help` have none).
std::vector<const Command *> manPageCommands(const Command &root);

// The page of one command in section 1: name, synopsis, description (long help), aliases,
// subcommands, examples, options with their defaults, inherited options, see also (the parent
// and the children's pages). Text is escaped for roff: backslashes, leading dots and quotes,
// hyphens, and every non-ASCII character as \[uXXXX].
std::string manPage(const Command &command, const ManPageInfo &info);

// Escapes text for a roff text line (see manPage).
std::string roffEscape(std::string_view text);

} // namespace vantor::cmdline
