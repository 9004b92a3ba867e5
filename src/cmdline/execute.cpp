// Running a command tree: preparing it, selecting the command, parsing, validating, running.
#include "base/text.h"
#include "cmdline/builtin_commands.h"
#include "cmdline/command.h"
#include "cmdline/command_traits.h"
#include "cmdline/find.h"
#include "cmdline/parse.h"
#include "cmdline/shadowing.h"
#include "cmdline/suggest.h"
#include "cmdline/version_flag.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

namespace vantor::cmdline {
namespace {

// Compares names only, so a child that merely has `name` as an alias does not count.
bool hasChildNamed(const Command &command, std::string_view name) {
  const auto &children = command.commands();
  return std::any_of(children.begin(), children.end(),
                     [&](const auto &child) { return child->name() == name; });
}

// Each built-in is added only when no child bears its name yet, so a command the program defined
// itself under that name stays in place.
void addBuiltinCommands(Command &root) {
  const std::string program = root.name();
  if (!hasChildNamed(root, "help")) root.add(newHelpCommand(program));
  if (!hasChildNamed(root, "completion")) root.add(newCompletionCommand(program));
  if (!hasChildNamed(root, "__complete")) root.add(newCompleteCommand(true));
  if (!hasChildNamed(root, "__completeNoDesc")) root.add(newCompleteCommand(false));
}

// Every flag a command sees must have its own name and shorthand: a flag of a command that
// hid an inherited one would change the meaning of the inherited flag on that command only.
Status checkFlagClashes(const Command &command) {
  // Points into the command tree without owning anything; the maps live only as long as one check.
  struct Owner {
    const Flag *flag;
    const Command *command;
  };
  std::map<std::string, Owner> names;
  std::map<std::string, Owner> shorthands;
  auto claim = [](std::map<std::string, Owner> &taken, const std::string &key, Owner owner,
                  std::string_view what) -> Status {
    // emplace keeps the first owner, so the message names the later claimant first and the holder
    // second. If --all and then --any are added with shorthand "a", the text says that --any
    // clashes with --all (shorthand a).
    auto [it, inserted] = taken.emplace(key, owner);
    if (inserted) return {};
    return failf("flag --{} of {} clashes with flag --{} of {} ({} {})", owner.flag->name,
                 text::quote(owner.command->commandPath()), it->second.flag->name,
                 text::quote(it->second.command->commandPath()), what, key);
  };
  auto claimAll = [&](const FlagSet &set, const Command &owner) -> Status {
    for (const auto &flag : set.all()) {
      // Only an inherited flag can be skipped as shadowed; the command's own flags are claimed
      // without this test.
      if (&owner != &command && shadows(command, *flag)) continue;
      VANTOR_TRY(claim(names, flag->name, {flag.get(), &owner}, "name"));
      if (!flag->shorthand.empty()) {
        VANTOR_TRY(claim(shorthands, flag->shorthand, {flag.get(), &owner}, "shorthand"));
      }
    }
    return {};
  };
  for (const Command *cur = command.parent(); cur != nullptr; cur = cur->parent()) {
    VANTOR_TRY(claimAll(cur->persistentFlags(), *cur));
  }
  // Both own sets are claimed into the same maps as the inherited flags, so a flag name found in
  // both persistentFlags() and flags() is reported as a clash too.
  VANTOR_TRY(claimAll(command.persistentFlags(), command));
  return claimAll(command.flags(), command);
}

// The value is checked as well as changed(), because "--help=false" marks the flag as given
// without asking for help.
bool helpRequested(const Command &command) {
  const Flag *help = command.flags().lookup("help");
  return help != nullptr && help->changed() && help->valueText() == "true";
}

// The root's version text when the root was run with its --version flag.
std::optional<std::string> versionRequested(const Command &command) {
  if (command.parent() != nullptr) return std::nullopt;
  const auto text = command.annotations.find(kVersionAnnotation);
  const Flag *flag = command.flags().lookup("version");
  if (text == command.annotations.end() || flag == nullptr || !flag->changed() ||
      flag->valueText() != "true") {
    return std::nullopt;
  }
  return text->second;
}

// A default does not satisfy a required flag; only changed() counts. Names are sorted to keep the
// message independent of the order of declaration, and the separator closes and reopens the
// quotes: a and b give "a", "b".
Status checkRequiredFlags(const Command &command) {
  std::vector<const Flag *> flags = command.localFlags();
  const auto inherited = command.inheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  std::vector<std::string> missing;
  for (const Flag *flag : flags) {
    if (flag->required && !flag->changed()) missing.push_back(flag->name);
  }
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  return failf("required flag(s) \"{}\" not set", text::join(missing, "\", \""));
}

// The search starts at the command itself and stops at the first hook, so a hook further up is
// replaced, not chained. Returns null when no command on the path has one.
const Action *nearestPreRun(const Command &command) {
  for (const Command *cur = &command; cur != nullptr; cur = cur->parent()) {
    if (cur->persistentPreRun) return &cur->persistentPreRun;
  }
  return nullptr;
}

// The order of the steps decides which error or output wins: a stray word on a group is reported
// before its flags are parsed, and help and version come before argument and required-flag checks,
// so "--help" works on an otherwise incomplete command line.
Status run(Command &command, const FoundCommand &found, const Streams &streams,
           const Context &context) {
  if (isGroup(command) && found.strayWord) {
    return fail(unknownCommandError(command, *found.strayWord));
  }
  ParsedWords parsed;
  if (command.disableFlagParsing) {
    // The words go through untouched, so "--help" reaches such a command as an ordinary argument.
    parsed.args = found.words;
  } else {
    VANTOR_TRY_ASSIGN(parsed, parseFlags(command, found.words, streams.err));
  }
  if (helpRequested(command)) {
    streams.out << command.helpText();
    return {};
  }
  if (auto version = versionRequested(command)) {
    streams.out << *version;
    return {};
  }
  if (!command.runnable()) {
    // Words after "--" given to a group name no command either.
    if (isGroup(command) && !parsed.args.empty()) {
      return fail(unknownCommandError(command, parsed.args.front()));
    }
    streams.out << command.helpText();
    return {};
  }
  if (command.validateArgs) VANTOR_TRY(command.validateArgs(command, parsed.args));
  VANTOR_TRY(checkRequiredFlags(command));

  // The arguments are moved out here, so anything that reads parsed.args must come before this
  // point.
  CommandRun commandRun{
      command,    std::move(parsed.args), parsed.argsLenAtDash, context, streams.in, streams.out,
      streams.err};
  // A failing hook returns its error and the command itself does not run.
  if (const Action *preRun = nearestPreRun(command)) VANTOR_TRY((*preRun)(commandRun));
  return command.run(commandRun);
}

} // namespace

// Checks the whole tree, not just the command about to run, so one clash anywhere makes every
// execution fail. Built-ins are added before the walk so that they get a help flag and the clash
// check as well.
Status prepare(Command &root) {
  if (!root.commands().empty()) addBuiltinCommands(root);
  std::vector<Command *> pending = {&root};
  while (!pending.empty()) {
    Command &command = *pending.back();
    pending.pop_back();
    if (command.flag("help") == nullptr) {
      // When "h" is already taken, help gets its long name only, which avoids a shorthand clash in
      // the check that follows.
      const std::string shorthand = command.flagByShorthand("h") == nullptr ? "h" : "";
      command.flags().addBool(&command.helpRequested_, "help", shorthand, false,
                              "help for " + command.name());
    }
    VANTOR_TRY(checkFlagClashes(command));
    for (const auto &child : command.commands())
      pending.push_back(child.get());
  }
  return {};
}

Outcome execute(Command &root, const std::vector<std::string> &args, const Streams &streams,
                const Context &context) {
  // Without a prepared tree no command is selected, so the outcome carries a null command; after
  // that point it names the selected command even when running it fails.
  if (auto prepared = prepare(root); !prepared) return {std::move(prepared), nullptr};
  FoundCommand found = findCommand(root, args);
  Command &command = *found.command;
  return {run(command, found, streams, context), &command};
}

} // namespace vantor::cmdline
