/*
 * Works out what may follow a partly typed command line and writes the answer in the protocol the
 * shell scripts read. complete() sets the last word aside, has findCommand pick the command from
 * the others, and sorts what is left into TypedWords. It then sets the typed flags, which changes
 * the tree's Flag objects although root is const, and takes the proposals from one source: a
 * flag's values, the flag names, or the positional words. The hidden commands built at the end run
 * this on their own root and print the result.
 */
#include "cmdline/completion.h"

#include "base/text.h"
#include "cmdline/builtin_commands.h"
#include "cmdline/command_traits.h"
#include "cmdline/find.h"
#include "cmdline/flag_word.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace vantor::cmdline {
namespace {

// What the words after the command path say so far.
struct TypedWords {
  // The separating "--" is not kept here, but words after it are.
  std::vector<std::string> positional;
  // Includes a flag that still awaits its value, which has no entry in `settings` yet.
  std::set<const Flag *> given;
  std::vector<FlagSetting> settings; // the complete flag occurrences, in the order typed
  bool afterDash = false;
  Flag *awaitsValue = nullptr; // the last word is a flag whose value comes next
};

// Walks the words once, left to right. If --server takes a value, "--server a b -- -c" gives the
// setting server=a, the positional words b and -c, and afterDash true.
TypedWords readTypedWords(const Command &command, const std::vector<std::string> &words) {
  TypedWords typed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    if (typed.afterDash || command.disableFlagParsing || !isFlagWord(word)) {
      // Just the first "--" separates; a second one is an ordinary positional word.
      if (word == "--" && !typed.afterDash) {
        typed.afterDash = true;
      } else {
        typed.positional.push_back(word);
      }
      continue;
    }
    const FlagWord read = readFlagWord(word, command);
    for (const auto &setting : read.settings) {
      typed.given.insert(setting.flag);
      typed.settings.push_back(setting);
    }
    if (read.awaitsValue == nullptr) continue;
    typed.given.insert(read.awaitsValue);
    // The next word is the value whatever it looks like, so a "--" or "-x" in this place is
    // neither a separator nor a flag.
    if (i + 1 < words.size()) {
      ++i;
      typed.settings.push_back({read.awaitsValue, words[i]});
    } else {
      typed.awaitsValue = read.awaitsValue;
    }
  }
  return typed;
}

// The first line of a help text, on one line.
std::string describe(std::string_view help) {
  // Without a newline find gives npos and the whole text is kept. Tabs become blanks because a tab
  // separates value and description in the output.
  std::string line(help.substr(0, help.find('\n')));
  std::replace(line.begin(), line.end(), '\t', ' ');
  return line;
}

// "value" or "value<TAB>description", as flags and commands may propose them.
Candidate proposal(std::string_view entry) {
  // The first tab splits the entry; later ones end up as blanks: "js<TAB>JSON<TAB>text" gives the
  // value "js" and the description "JSON text".
  const auto tab = entry.find('\t');
  return {std::string(entry.substr(0, tab)),
          tab == std::string_view::npos ? "" : describe(entry.substr(tab + 1))};
}

// `prefix` is matched against the bare value, and `lead` is put in front afterwards. For
// "--output=j" the prefix is "j" and the lead "--output=", so the entry "js" becomes
// "--output=js".
Completions flagValues(const Flag &flag, std::string_view prefix, const std::string &lead) {
  Completions out;
  std::vector<std::string> entries = flag.completionValues;
  if (flag.completeValue) {
    std::vector<std::string> computed = flag.completeValue(prefix);
    entries.insert(entries.end(), computed.begin(), computed.end());
  }
  // Depends on whether the flag has a source of values, not on whether one matched. A source that
  // finds nothing still keeps the shell from offering file names; a flag without a source leaves
  // them to it.
  const bool proposes = !flag.completionValues.empty() || flag.completeValue;
  out.directive = proposes ? kCompleteNoFiles : kCompleteDefault;
  for (const auto &entry : entries) {
    Candidate candidate = proposal(entry);
    if (!text::hasPrefix(candidate.value, prefix)) continue;
    candidate.value = lead + candidate.value;
    out.candidates.push_back(std::move(candidate));
  }
  return out;
}

// Gives the flags typed so far their values, so that the proposals computed next see them
// (--server, --context and the like). A value that does not parse is left out.
void applyTypedFlags(const TypedWords &typed) {
  for (const FlagSetting &setting : typed.settings)
    (void)setting.flag->set(setting.value);
}

// A lone "-" proposes the long names first and the shorthands after them. A longer word such as
// "-o" matches neither form, and the result is empty with file names turned off.
Completions flagNames(const Command &command, std::string_view prefix,
                      const std::set<const Flag *> &given) {
  std::vector<const Flag *> flags = command.localFlags();
  const auto inherited = command.inheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  // The two lists are sorted separately, so the joined one needs sorting again; being stable, the
  // sort leaves a command's own flag ahead of an inherited one of the same name.
  std::stable_sort(flags.begin(), flags.end(),
                   [](const Flag *a, const Flag *b) { return a->name < b->name; });

  Completions out;
  out.directive = kCompleteNoFiles;
  std::vector<Candidate> shorthands;
  for (const Flag *flag : flags) {
    if (!flag->isVisible() || (given.contains(flag) && !flag->isRepeatable())) continue;
    if (text::hasPrefix("--" + flag->name, prefix)) {
      out.candidates.push_back({"--" + flag->name, describe(flag->usage)});
    }
    if (prefix == "-" && !flag->shorthand.empty()) {
      shorthands.push_back({"-" + flag->shorthand, describe(flag->usage)});
    }
  }
  out.candidates.insert(out.candidates.end(), shorthands.begin(), shorthands.end());
  return out;
}

// "--name=pre": the values of that flag, as whole words.
Completions inlineFlagValue(const Command &command, std::string_view word) {
  // The caller has checked for the leading "--" and the "=". In "--output=j" the "=" is at 8, so
  // the name is the 6 characters from 2, "output".
  const auto equals = word.find('=');
  const Flag *flag = command.flag(word.substr(2, equals - 2));
  if (flag == nullptr || flag->isBool()) return {{}, kCompleteNoFiles};
  const std::string lead(word.substr(0, equals + 1));
  return flagValues(*flag, word.substr(equals + 1), lead);
}

// `out` must arrive empty: the aliases are tried when it is still empty after the names, so
// earlier candidates would suppress them.
void addSubcommands(const Command &command, std::string_view prefix, Completions &out) {
  const auto children = command.sortedCommands();
  for (const Command *child : children) {
    if (isListedCommand(*child) && text::hasPrefix(child->name(), prefix)) {
      out.candidates.push_back({child->name(), describe(child->shortHelp)});
    }
  }
  if (!out.candidates.empty()) return;
  for (const Command *child : children) {
    if (!isListedCommand(*child)) continue;
    for (const auto &alias : child->aliases) {
      if (text::hasPrefix(alias, prefix))
        out.candidates.push_back({alias, describe(child->shortHelp)});
    }
  }
}

// Subcommands fit just the first positional word before "--". A runnable command with children and
// a completer proposes both kinds; with neither, the default directive stays and the shell
// completes file names.
Completions positionalWords(const Command &command, const TypedWords &typed,
                            std::string_view prefix) {
  Completions out;
  if (!typed.afterDash && typed.positional.empty() && !command.commands().empty()) {
    addSubcommands(command, prefix, out);
    out.directive = kCompleteNoFiles;
  }
  if (command.runnable() && command.completeArgs) {
    for (const auto &entry : command.completeArgs(command, typed.positional, prefix)) {
      Candidate candidate = proposal(entry);
      if (text::hasPrefix(candidate.value, prefix)) out.candidates.push_back(std::move(candidate));
    }
    out.directive = kCompleteNoFiles;
  }
  return out;
}

} // namespace

Completions complete(const Command &root, std::vector<std::string> words) {
  // back() needs an element; no words at all is treated like a cursor on an empty first word.
  if (words.empty()) words.emplace_back();
  const std::string current = std::move(words.back());
  words.pop_back();

  FoundCommand found = findCommand(root, std::move(words));
  const Command &command = *found.command;
  const TypedWords typed = readTypedWords(command, found.words);
  // A group followed by a word that names none of its commands: nothing fits.
  if (isGroup(command) && !typed.positional.empty()) return {{}, kCompleteError};
  // Has to precede the calls below, since a completer may read the flags, for example to know
  // which server to ask.
  applyTypedFlags(typed);
  // Tested before the "-" check, so a word in the place of a flag's value is completed as a value
  // even when it starts with "-".
  if (typed.awaitsValue != nullptr) return flagValues(*typed.awaitsValue, current, "");
  if (!typed.afterDash && !command.disableFlagParsing && current.starts_with("-")) {
    if (current.starts_with("--") && current.find('=') != std::string::npos) {
      return inlineFlagValue(command, current);
    }
    return flagNames(command, current, typed.given);
  }
  return positionalWords(command, typed, current);
}

// The directive line is written even without candidates. One candidate "js" described as "JSON"
// with directive 4 gives "js<TAB>JSON", then ":4".
std::string formatCompletions(const Completions &completions, bool withDescriptions) {
  std::string out;
  for (const auto &candidate : completions.candidates) {
    out += candidate.value;
    if (withDescriptions && !candidate.description.empty()) out += "\t" + candidate.description;
    out += "\n";
  }
  out += ":" + std::to_string(completions.directive) + "\n";
  return out;
}

std::unique_ptr<Command> newCompleteCommand(bool withDescriptions) {
  auto command = std::make_unique<Command>();
  command->use = withDescriptions ? "__complete [command-line]" : "__completeNoDesc [command-line]";
  command->shortHelp = withDescriptions
                           ? "Request shell completion choices for the specified command-line"
                           : "Request shell completion choices for the specified command-line "
                             "without descriptions";
  command->hidden = true;
  // The words belong to the command line being completed. Flags among them, such as a typed
  // --help, must arrive in run.args as plain words instead of being parsed for this command.
  command->disableFlagParsing = true;
  // Returns success even when nothing fits; that outcome travels in the directive.
  command->run = [withDescriptions](CommandRun &run) -> Status {
    run.out << formatCompletions(complete(run.command.root(), run.args), withDescriptions);
    return {};
  };
  return command;
}

} // namespace vantor::cmdline
