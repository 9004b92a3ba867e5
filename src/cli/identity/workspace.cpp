/*
 * Builds the `workspace` command with its two subcommands and the text that `show` prints. Each
 * handler builds a client from the shared options, makes one call and hands the reply to
 * printStructured. If that reports that it has printed, the handler is done; otherwise it writes
 * its plain text form. A failure at any step returns at once, so the later steps don't run.
 */
#include "cli/identity/workspace.h"

#include "base/terminal_text.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

namespace vantor::cli {

namespace {

// Printed as it stands, so the line breaks inside the raw string are the ones the user sees.
const char *kAdminKeyLong =
    R"(Prints the admin key of your own workspace gateway: an administrator identity of
its own (user vantor-admin-<tenant>), not the platform's master key. With it you
manage your own teams, keys and model assignments at the management URL, by
hand or with the LiteLLM Terraform provider.

The rule: own teams, own keys, own models yes - but never set 'models' on a
team the platform manages (the platform restores its assignments on every
pass).

The key exists only when your order includes an admin identity; otherwise
the answer is 404 - ask the platform team. Treat the key like a password.)";

Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::WorkspaceInfo info, client->Workspace(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, info));
  if (printed) return {};
  return writeText(run.out, workspaceText(info));
}

// The key alone on standard output, so that a script can capture it; where to use it goes to
// standard error.
Status runAdminKey(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::WorkspaceAdminKey key,
                    client->WorkspaceAdminKey(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, key));
  if (printed) return {};
  // The key goes out first and unaltered, so a captured value is exact. If this write fails, the
  // note below isn't printed.
  VANTOR_TRY(writeOutput(run.out, key.apiKey + "\n"));
  // Both values come from the server's reply, so they pass through terminalSafe before they reach
  // the terminal.
  fmt::print(run.err, "management URL {}, user {}\n", text::terminalSafe(key.managementURL),
             text::terminalSafe(key.userId));
  return {};
}

} // namespace

std::string workspaceText(const apitypes::WorkspaceInfo &info) {
  // Labels are padded to 17 columns so that the values line up; a new label needs the same width.
  // With no admin user id, the last line ends in a space after the identity state.
  return fmt::format("tenant:          {}\nteam alias:      {}\ngateway:         {}\n"
                     "management:      {}\nadmin identity:  {} {}\n",
                     info.tenant, orDash(info.teamAlias), orDash(info.gatewayURL),
                     orDash(info.managementURL), info.adminIdentity, info.adminUserId);
}

std::unique_ptr<cmdline::Command> newWorkspaceShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show";
  command->shortHelp = "Gateway URL, team alias, management URL and admin identity state";
  command->validateArgs = cmdline::args::none();
  // Captured by reference: the options are read when the command runs, not when it is built, so
  // `options` must outlive the command. The same holds for admin-key below.
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newWorkspaceAdminKeyCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "admin-key";
  command->shortHelp = "Print your workspace admin key (needs keys:write)";
  command->longHelp = kAdminKeyLong;
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runAdminKey(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newWorkspaceCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "workspace";
  group->shortHelp = "Your workspace gateway and its admin key";
  group->add(newWorkspaceShowCommand(options));
  group->add(newWorkspaceAdminKeyCommand(options));
  return group;
}

} // namespace vantor::cli
