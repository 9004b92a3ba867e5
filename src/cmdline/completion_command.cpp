// The "completion" command: prints the completion script of a shell.
#include "cmdline/builtin_commands.h"
#include "cmdline/completion_scripts.h"

#include <fmt/format.h>

#include <functional>
#include <ostream>

namespace vantor::cmdline {
namespace {

using ScriptWriter = std::function<std::string(bool withDescriptions)>;

// Builds the subcommand for one shell. The script text is not made here: the action keeps `script`
// and calls it when the command runs, once the flags have been parsed.
std::unique_ptr<Command> newShellCommand(std::string shell, std::string longHelp,
                                         ScriptWriter script, bool offersDescriptions) {
  auto command = std::make_unique<Command>();
  command->use = shell;
  command->shortHelp = fmt::format("Generate the autocompletion script for {}", shell);
  command->longHelp = std::move(longHelp);
  command->validateArgs = args::none();
  // The empty list is deliberate: having a completer makes positionalWords answer "no file
  // completion", whereas without one the shell would offer file names for a command that accepts
  // no words.
  command->completeArgs = [](const Command &, const std::vector<std::string> &, std::string_view) {
    return std::vector<std::string>{};
  };
  // The flag gets a raw pointer to this bool, which must therefore outlive this function. The
  // action's copy of the shared_ptr keeps it alive as long as the action exists; a shared_ptr is
  // used because std::function needs a copyable callable.
  auto noDescriptions = std::make_shared<bool>(false);
  if (offersDescriptions) {
    command->flags().addBool(noDescriptions.get(), "no-descriptions", "", false,
                             "disable completion descriptions");
  }
  // The flag is negative and the writer's parameter positive, hence the "!": without
  // --no-descriptions the writer gets true, with it false. Where the flag is not offered the bool
  // stays false and the writer gets true.
  command->run = [script = std::move(script), noDescriptions](CommandRun &run) -> Status {
    run.out << script(!*noDescriptions);
    return {};
  };
  return command;
}

} // namespace

// The returned command has no action and no argument check, so it counts as a group: run alone it
// prints its help, and a word after it must name one of the shells. The writers capture `program`
// by value, so the caller's string may go away before a script is printed.
std::unique_ptr<Command> newCompletionCommand(const std::string &program) {
  auto completion = std::make_unique<Command>();
  completion->use = "completion";
  completion->shortHelp = "Generate the autocompletion script for the specified shell";
  completion->longHelp =
      fmt::format("Generate the autocompletion script for {0} for the specified shell.\n"
                  "Each shell's subcommand tells how to load the script.\n\n"
                  "Besides commands and flags, the script completes the names of objects where\n"
                  "an argument or a flag names one, as {0} lists them at that moment (a\n"
                  "server that does not answer quickly just gives no names).",
                  program);

  // The final false leaves out --no-descriptions, and the writer ignores its argument, because the
  // bash script works with plain candidates in either case.
  completion->add(newShellCommand(
      "bash",
      fmt::format("Generate the autocompletion script for the bash shell (bash 4.1 or later).\n\n"
                  "To load completions in your current shell session:\n\n"
                  "\tsource <({0} completion bash)\n\n"
                  "To load completions for every new session, save the script once:\n\n"
                  "\t{0} completion bash > ~/.local/share/bash-completion/completions/{0}\n\n"
                  "You will need to start a new shell for this setup to take effect.",
                  program),
      [program](bool) { return bashCompletionScript(program); }, false));

  // Doubled braces are fmt's escape for literal ones. For the program "vantor" the save line
  // reads: vantor completion zsh > "${fpath[1]}/_vantor". The leading underscore matters, as
  // compinit looks for files named that way.
  completion->add(newShellCommand(
      "zsh",
      fmt::format("Generate the autocompletion script for the zsh shell.\n\n"
                  "Shell completion must be enabled in your environment; if it is not, add\n"
                  "\"autoload -U compinit; compinit\" to your ~/.zshrc once.\n\n"
                  "To load completions in your current shell session:\n\n"
                  "\tsource <({0} completion zsh)\n\n"
                  "To load completions for every new session, save the script in a directory "
                  "of $fpath:\n\n"
                  "\t{0} completion zsh > \"${{fpath[1]}}/_{0}\"\n\n"
                  "You will need to start a new shell for this setup to take effect.",
                  program),
      [program](bool descriptions) { return zshCompletionScript(program, descriptions); }, true));

  // The file named in the save line is the same one the script's own header names; keep the two in
  // step when changing either.
  completion->add(newShellCommand(
      "fish",
      fmt::format("Generate the autocompletion script for the fish shell.\n\n"
                  "To load completions in your current shell session:\n\n"
                  "\t{0} completion fish | source\n\n"
                  "To load completions for every new session, save the script once:\n\n"
                  "\t{0} completion fish > ~/.config/fish/completions/{0}.fish\n\n"
                  "You will need to start a new shell for this setup to take effect.",
                  program),
      [program](bool descriptions) { return fishCompletionScript(program, descriptions); }, true));

  // Here --no-descriptions changes what the completer shows beside a candidate: the script then
  // uses the value itself as its description.
  completion->add(newShellCommand(
      "powershell",
      fmt::format("Generate the autocompletion script for powershell.\n\n"
                  "To load completions in your current shell session:\n\n"
                  "\t{0} completion powershell | Out-String | Invoke-Expression\n\n"
                  "To load completions for every new session, add the output of the above "
                  "command\nto your powershell profile.",
                  program),
      [program](bool descriptions) { return powershellCompletionScript(program, descriptions); },
      true));
  return completion;
}

} // namespace vantor::cmdline
