/*
 * Builds the help command, whose run and completion handlers both resolve typed words from the
 * root of the tree, not from the help command itself. Running it prints the found command's help
 * text; completing it offers that command's listed children. A word that fits no command is an
 * error when run, but yields no proposals while completing.
 */
#include "base/text.h"
#include "cmdline/builtin_commands.h"
#include "cmdline/command_traits.h"
#include "cmdline/find.h"
#include "cmdline/suggest.h"

#include <fmt/format.h>

#include <ostream>

namespace vantor::cmdline {
namespace {

Status showHelp(CommandRun &run) {
  FoundCommand found = findCommand(run.command.root(), run.args);
  if (found.strayWord) return fail(unknownCommandError(*found.command, *found.strayWord));
  run.out << found.command->helpText();
  return {};
}

// Proposes the children of the command the words typed so far name.
std::vector<std::string> completeCommandPath(const Command &self,
                                             const std::vector<std::string> &words,
                                             std::string_view prefix) {
  FoundCommand found = findCommand(self.root(), words);
  std::vector<std::string> names;
  if (found.strayWord) return names;
  for (const Command *child : found.command->sortedCommands()) {
    if (isListedCommand(*child) && text::hasPrefix(child->name(), prefix)) {
      names.push_back(child->name());
    }
  }
  return names;
}

} // namespace

std::unique_ptr<Command> newHelpCommand(const std::string &program) {
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->shortHelp = "Help about any command";
  help->longHelp = fmt::format("Help shows the help text of any command.\n"
                               "Type \"{} help [path to command]\" for full details.",
                               program);
  // Words of any number are accepted here because showHelp resolves them itself and reports an
  // unknown one with a suggestion.
  help->validateArgs = args::any();
  help->completeArgs = completeCommandPath;
  help->run = showHelp;
  return help;
}

} // namespace vantor::cmdline
