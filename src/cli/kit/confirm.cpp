/*
 * Puts a confirmation in front of destructive commands. newConfirmedDeleteCommand supplies the
 * --yes flag and passes its value to the handler, which can hand it on to confirmAndTearDown.
 */
#include "cli/kit/confirm.h"

#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/style.h"
#include "term/confirm.h"

namespace vantor::cli {

Status confirmTeardown(bool yes, const std::string &question, const Context &context) {
  // Checked before the terminal test, so --yes works in scripts and at a keyboard alike.
  if (yes) return {};
  if (!isTTY()) return failf("{} - re-run with --yes", question);
  const term::ConfirmPrompt prompt{question + "?", "Ja, löschen", "Abbrechen", false};
  VANTOR_TRY_ASSIGN(const term::ConfirmAnswer answer, term::runConfirm(prompt, context));
  if (answer != term::ConfirmAnswer::Yes) return fail("abgebrochen");
  return {};
}

Status
confirmAndTearDown(const RootOptions &options, bool yes, cmdline::CommandRun &run,
                   const std::string &question,
                   const std::function<Status(const client::Client &, const Context &)> &tearDown,
                   const std::string &done) {
  const Context ctx = cmdContext(run);
  // The question comes before the client is built, so a refusal ends the command without any call.
  // `done` is written after tearDown has succeeded.
  VANTOR_TRY(confirmTeardown(yes, question, ctx));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY(tearDown(*client, ctx));
  return writeOutput(run.out, done);
}

std::unique_ptr<cmdline::Command>
newConfirmedDeleteCommand(std::string shortHelp, const std::string &yesHelp,
                          std::function<Status(bool yes, cmdline::CommandRun &)> remove) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "delete NAME";
  command->aliases = {"rm"};
  command->shortHelp = std::move(shortHelp);
  command->validateArgs = requireOneArg;
  // The flag keeps a raw pointer to this value beyond the end of this function. The copy of the
  // shared pointer in the run handler keeps the value alive until the handler itself is destroyed.
  auto yes = std::make_shared<bool>(false);
  command->flags().addBool(yes.get(), "yes", "", false, yesHelp);
  command->run = [remove = std::move(remove), yes](cmdline::CommandRun &run) {
    return remove(*yes, run);
  };
  return command;
}

} // namespace vantor::cli
