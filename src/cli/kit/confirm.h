// The question asked before anything is torn down.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "cli/kit/options.h"
#include "client/client.h"
#include "cmdline/command.h"

#include <functional>
#include <memory>
#include <string>

namespace vantor::cli {

// Agrees when `yes` is set. On a terminal (isTTY) asks "<question>?" with the choices
// "Ja, löschen" and "Abbrechen" (the latter focused first); anything but the first fails with
// "abgebrochen". Without a terminal fails with "<question> - re-run with --yes", so scripts
// never wait on a prompt. A cancelled `context` ends the prompt like escape.
Status confirmTeardown(bool yes, const std::string &question, const Context &context = Context());

// Tears one object down through the API: once confirmTeardown agrees to `question`, `tearDown`
// does it with the client and the command's call context, and `done` goes to standard output.
Status
confirmAndTearDown(const RootOptions &options, bool yes, cmdline::CommandRun &run,
                   const std::string &question,
                   const std::function<Status(const client::Client &, const Context &)> &tearDown,
                   const std::string &done);

// A "delete NAME" command (alias "rm") with --yes, described by `yesHelp`; `remove` runs it
// with the flag's value.
std::unique_ptr<cmdline::Command>
newConfirmedDeleteCommand(std::string shortHelp, const std::string &yesHelp,
                          std::function<Status(bool yes, cmdline::CommandRun &)> remove);

} // namespace vantor::cli
