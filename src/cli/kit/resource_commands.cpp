/*
 * Builds list and delete commands from their words and the calls they make. wordedCommand fills
 * the command for the unpaged list and the plain delete, while the confirmed delete leaves that to
 * newConfirmedDeleteCommand and the question and removal to confirmAndTearDown. Both delete
 * actions hold the RootOptions by reference, so the options must outlive the command.
 */
#include "cli/kit/resource_commands.h"

#include "base/text.h"
#include "cli/kit/confirm.h"

#include <fmt/format.h>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> wordedCommand(CommandWords words, cmdline::Action action) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = std::move(words.use);
  command->aliases = std::move(words.aliases);
  command->shortHelp = std::move(words.shortHelp);
  command->longHelp = std::move(words.longHelp);
  command->validateArgs = std::move(words.validateArgs);
  command->run = std::move(action);
  return command;
}

std::unique_ptr<cmdline::Command> unpagedListCommand(std::string shortHelp, cmdline::Action list) {
  // validateArgs has to be set here, because CommandWords demands one argument by default.
  return wordedCommand({.use = "list",
                        .aliases = {"ls"},
                        .shortHelp = std::move(shortHelp),
                        .validateArgs = cmdline::args::none()},
                       std::move(list));
}

RemovedReport saysDeleted(std::string noun) {
  return [noun = std::move(noun)](cmdline::CommandRun &run, const std::string &name) {
    return writeText(run.out, fmt::format("{} {} deleted\n", noun, name));
  };
}

std::unique_ptr<cmdline::Command> resourceDeleteCommand(RootOptions &options, CommandWords words,
                                                        RemoveCall remove, RemovedReport report) {
  return wordedCommand(std::move(words),
                       [&options, remove = std::move(remove),
                        report = std::move(report)](cmdline::CommandRun &run) -> Status {
                         // Relies on the validator in `words` to guarantee an argument, as the
                         // default requireOneArg does; a looser one would make this index invalid.
                         const std::string &name = run.args[0];
                         // The client is asked for when the command runs, not when it is built, so
                         // a command that is only registered needs none.
                         VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
                         // A failed removal returns here, so the report is made only after a
                         // successful one.
                         VANTOR_TRY(remove(*client, cmdContext(run), name));
                         return report(run, name);
                       });
}

std::unique_ptr<cmdline::Command>
confirmedDeleteCommand(RootOptions &options, ConfirmedDeleteWords words, RemoveCall remove) {
  return newConfirmedDeleteCommand(
      std::move(words.shortHelp), words.yesHelp,
      [&options, noun = std::move(words.noun), consequence = std::move(words.consequence),
       remove = std::move(remove)](bool yes, cmdline::CommandRun &run) {
        const std::string &name = run.args[0];
        // For an adapter "a" the question part reads: deleting "a" deregisters its border alias.
        // The noun appears only in the closing text, which is prepared here before anything is
        // removed.
        return confirmAndTearDown(
            options, yes, run, fmt::format("deleting {} {}", text::quote(name), consequence),
            [&](const client::Client &client, const Context &ctx) {
              return remove(client, ctx, name);
            },
            fmt::format("{} {} deleted\n", noun, text::quote(name)));
      });
}

} // namespace vantor::cli
