// The command tree: nested commands with use lines, aliases, help, flags and actions.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "cmdline/flag.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cmdline {

class Command;

// What an action (or a pre-run hook) receives for one run.
struct CommandRun {
  Command &command;              // the selected command
  std::vector<std::string> args; // positional words (the words after "--" included)
  int argsLenAtDash = -1;        // how many positional words came before "--"; -1 without "--"
  Context context;               // cancelled by SIGINT/SIGTERM when the caller set that up
  std::istream &in;
  std::ostream &out;
  std::ostream &err;
};

using Action = std::function<Status(CommandRun &)>;
// Checks the positional words before the action runs.
using ArgsValidator = std::function<Status(const Command &, const std::vector<std::string> &)>;
// Proposes completions for the positional word being typed: (command, words before it, prefix).
using ArgsCompleter = std::function<std::vector<std::string>(
    const Command &, const std::vector<std::string> &, std::string_view)>;

namespace args {
ArgsValidator none();                // "unknown command %q for %q" (a word where none is accepted)
ArgsValidator exactly(int n);        // "accepts %d arg(s), received %d"
ArgsValidator atMost(int n);         // "accepts at most %d arg(s), received %d"
ArgsValidator atLeast(int n);        // "requires at least %d arg(s), only received %d"
ArgsValidator range(int lo, int hi); // "accepts between %d and %d arg(s), received %d"
ArgsValidator any();
} // namespace args

// The two functions the help's subcommand column is built from (set on the root; children use
// the root's). Defaults: the command's name, and the longest name among the listed siblings
// (at least 11).
struct HelpLayout {
  std::function<std::string(const Command &)> listUse;
  std::function<std::size_t(const Command &)> usePad;
};

class Command {
public:
  std::string use;                  // "show NAME", "create [NAME] [flags] [-- ENGINE ARGS...]"
  std::vector<std::string> aliases; // other names that select the command
  std::string shortHelp;
  std::string longHelp;
  std::string example;
  bool hidden = false;
  std::map<std::string, std::string> annotations;
  ArgsValidator validateArgs;      // none set: a group rejects unknown words, a leaf accepts any
  ArgsCompleter completeArgs;      // optional
  Action run;                      // none set: the command only groups others (prints its help)
  Action persistentPreRun;         // runs before the action of this command and of every descendant
                                   // (the nearest one up the tree runs)
  bool disableFlagParsing = false; // all words after the command path reach the action as they are

  Command() = default;
  Command(const Command &) = delete;
  Command &operator=(const Command &) = delete;

  // Adds a child and returns it. Children keep the order added; help sorts by name.
  Command &add(std::unique_ptr<Command> child);

  // The first word of `use`.
  std::string name() const;
  Command *parent() const { return parent_; }
  const Command &root() const;
  const std::vector<std::unique_ptr<Command>> &commands() const { return children_; }
  // Children in the order help lists them (by name).
  std::vector<const Command *> sortedCommands() const;
  // The child named or aliased `word`, or null.
  Command *find(std::string_view word) const;

  // "vantor placement show"
  std::string commandPath() const;
  // Parent's command path, a space, `use`, and " [flags]" when the command has flags and the
  // use line lacks "[flags]".
  std::string useLine() const;
  bool runnable() const { return static_cast<bool>(run); }
  // Not hidden (the `help` command counts as available only through its name).
  bool isAvailable() const;
  bool hasAvailableSubCommands() const;

  FlagSet &flags() { return flags_; }                     // this command's own flags
  FlagSet &persistentFlags() { return persistentFlags_; } // own and inherited by descendants
  const FlagSet &flags() const { return flags_; }
  const FlagSet &persistentFlags() const { return persistentFlags_; }
  // A flag by long name: own, own persistent, then the ancestors' persistent flags.
  Flag *flag(std::string_view name) const;
  // The same by one-letter shorthand.
  Flag *flagByShorthand(std::string_view shorthand) const;
  // Own and own persistent flags, sorted by name (help's "Flags:").
  std::vector<const Flag *> localFlags() const;
  // The ancestors' persistent flags, sorted by name (help's "Global Flags:").
  std::vector<const Flag *> inheritedFlags() const;
  // Whether any flag (own or inherited) is shown in help.
  bool hasAvailableFlags() const;
  // Whether the flag of that name was given on the command line.
  bool flagChanged(std::string_view name) const;

  // The full help text (sections Usage, Aliases, Examples, Available Commands, Flags, Global
  // Flags, Additional help topics, and the closing "Use ... --help" line), long help first.
  std::string helpText() const;
  // The help text without the long help (what a usage error would show).
  std::string usageText() const;

  // Only meaningful on the root.
  HelpLayout &helpLayout() { return layout_; }

private:
  friend Status prepare(Command &root);
  Command *parent_ = nullptr;
  bool helpRequested_ = false; // bound to the framework's --help flag
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistentFlags_;
  HelpLayout layout_;
};

// Where a run reads and writes.
struct Streams {
  std::istream &in;
  std::ostream &out;
  std::ostream &err;
};

// What `execute` found, also when it failed: the selected command (null when the words did not
// select one) so the caller can read its flags (for example --verbose) after a failure.
struct Outcome {
  Status status;
  Command *command = nullptr;
};

// Completes the tree with the framework's parts: a --help/-h flag on every command, and on a root
// with children the `help` and `completion` commands and the hidden `__complete` and
// `__completeNoDesc`. Fails when a command's flags clash (a name or shorthand defined twice among
// its own and inherited flags). Safe to call again; `execute` calls it first.
Status prepare(Command &root);

// Parses `args` (the words after the program name) against the tree below `root`, adds the
// `help` and `completion` commands (and the hidden `__complete` and `__completeNoDesc`) to the
// root when it has children and they are missing, runs the persistent pre-run hook and the
// action, and returns what happened. Prints no error; prints help for "--help"/"-h", for
// `help [command]` and for a group run without an action. Framework errors (unknown command,
// unknown flag, bad flag value, missing required flag, rejected arguments) are returned.
Outcome execute(Command &root, const std::vector<std::string> &args, const Streams &streams,
                const Context &context);

} // namespace vantor::cmdline
