// The help text of a command: long help, then the usage sections.
#include "base/text.h"
#include "cmdline/command.h"
#include "cmdline/command_traits.h"

#include <algorithm>

namespace vantor::cmdline {
namespace {

// A floor for the name column: short names still line up at this width, and longer ones widen it.
constexpr std::size_t kMinColumnWidth = 11;

// Text made of whitespace alone comes back empty, which callers use to drop a heading or section.
std::string trimRight(std::string_view s) {
  const auto end = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

// Width in characters (UTF-8 continuation bytes do not count).
std::size_t displayLength(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Pads by displayed characters rather than bytes, so accented names still line up. Text already at
// or beyond the width is returned whole, never cut.
std::string padRight(std::string s, std::size_t width) {
  const std::size_t length = displayLength(s);
  if (length < width) s.append(width - length, ' ');
  return s;
}

// A command that only carries text: no action, and nothing runnable below it.
bool isHelpTopic(const Command &command) {
  // A childless command without an action passes, since all_of is true for an empty range. One
  // hidden or runnable descendant is enough to disqualify the whole branch.
  if (command.runnable() || command.hidden || command.name() == "help") return false;
  return std::all_of(command.commands().begin(), command.commands().end(),
                     [](const auto &child) { return isHelpTopic(*child); });
}

std::string listUseOf(const HelpLayout &layout, const Command &command) {
  return layout.listUse ? layout.listUse(command) : command.name();
}

// Without a layout hook, the width comes from the command's listed siblings, itself included, so
// each row of one list computes the same column. A command without a parent gets the minimum.
std::size_t usePadOf(const HelpLayout &layout, const Command &command) {
  if (layout.usePad) return layout.usePad(command);
  std::size_t width = kMinColumnWidth;
  if (const Command *parent = command.parent()) {
    for (const Command *sibling : parent->sortedCommands()) {
      if (isListedCommand(*sibling)) {
        width = std::max(width, displayLength(listUseOf(layout, *sibling)));
      }
    }
  }
  return width;
}

std::string usageSection(const Command &command) {
  std::string lines;
  if (command.runnable()) lines += "\n  " + command.useLine();
  if (command.hasAvailableSubCommands()) lines += "\n  " + command.commandPath() + " [command]";
  return lines.empty() ? "" : "Usage:" + lines;
}

std::string aliasesSection(const Command &command) {
  if (command.aliases.empty()) return "";
  std::vector<std::string> names = {command.name()};
  names.insert(names.end(), command.aliases.begin(), command.aliases.end());
  return "Aliases:\n  " + text::join(names, ", ");
}

std::string commandsSection(const Command &command, const HelpLayout &layout) {
  if (!command.hasAvailableSubCommands()) return "";
  std::string out = "Available Commands:";
  for (const Command *child : command.sortedCommands()) {
    if (!isListedCommand(*child)) continue;
    // With the default width of 11, "get" takes two spaces, eleven padded characters and one
    // space, so its short help starts after 14 characters. Trimming removes the padding when the
    // short help is empty.
    out += "\n" + trimRight("  " + padRight(listUseOf(layout, *child), usePadOf(layout, *child)) +
                            " " + child->shortHelp);
  }
  return out;
}

// Trimming the trailing newline of the usages lets usageText control the gaps between sections,
// and an empty list leaves no bare title.
std::string flagsSection(std::string_view title, const std::vector<const Flag *> &flags) {
  const std::string lines = trimRight(flagUsages(flags));
  return lines.empty() ? "" : std::string(title) + "\n" + lines;
}

// Topics are shown by full command path, which is what a reader types after the program's name is
// included, so the column is measured from paths here and not through usePadOf.
std::string helpTopicsSection(const Command &command) {
  std::vector<const Command *> topics;
  for (const Command *child : command.sortedCommands()) {
    if (isHelpTopic(*child)) topics.push_back(child);
  }
  if (topics.empty()) return "";
  std::size_t width = kMinColumnWidth;
  for (const Command *topic : topics)
    width = std::max(width, displayLength(topic->commandPath()));
  std::string out = "Additional help topics:";
  for (const Command *topic : topics) {
    out += "\n" + trimRight("  " + padRight(topic->commandPath(), width) + " " + topic->shortHelp);
  }
  return out;
}

std::string closingLine(const Command &command) {
  if (!command.hasAvailableSubCommands()) return "";
  return "Use \"" + command.commandPath() +
         " [command] --help\" for more information about a command.";
}

} // namespace

// The layout is read from the root, so one setting there governs the help of the whole tree.
// Sections return an empty string when they have nothing to show; those are skipped, which keeps
// exactly one blank line between the rest and a single newline at the end.
std::string Command::usageText() const {
  const HelpLayout &layout = root().layout_;
  const std::string sections[] = {
      usageSection(*this),
      aliasesSection(*this),
      example.empty() ? "" : "Examples:\n" + example,
      commandsSection(*this, layout),
      flagsSection("Flags:", localFlags()),
      flagsSection("Global Flags:", inheritedFlags()),
      helpTopicsSection(*this),
      closingLine(*this),
  };
  std::string out;
  for (const auto &section : sections) {
    if (section.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += section;
  }
  return out.empty() ? out : out + "\n";
}

std::string Command::helpText() const {
  std::string out;
  if (std::string head = trimRight(longHelp.empty() ? shortHelp : longHelp); !head.empty()) {
    out = head + "\n\n";
  }
  // A command with no action and no children is pure text, so it gets no usage part.
  if (runnable() || !commands().empty()) out += usageText();
  return out;
}

} // namespace vantor::cmdline
