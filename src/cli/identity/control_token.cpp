/*
 * Creates, lists, rotates and withdraws control tokens through the API client. Create and rotate
 * follow one path: check the output format, call the server, then print either the structured
 * result or a text form with the new token. The format check comes first because the server hands
 * out the token only once, and a format error after the call would lose it. List and delete are
 * assembled from the shared resource commands, with the table functions here supplying headers and
 * cells.
 */
#include "cli/identity/control_token.h"

#include "base/text.h"
#include "cli/identity/key.h"
#include "cli/kit/args.h"
#include "cli/kit/once_box.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::ControlToken;

// Zero-based index of PHASE in controlTokenTableHeaders, after NAME, SUBJECT, ACCOUNT and
// PERMISSIONS. Adjust it when a column is inserted before PHASE.
constexpr int kPhaseColumn = 4;

const char *kControlTokenLong =
    R"(A control token orders: it authenticates this program and the REST API
(vantor login --token), orders placements, adapters and training, manages keys
and reads usage, within your tenant.

Permissions are the actions "placements:write", "placements:read", "keys:write"
and "usage:read"; a token without a list holds all four. A token can only hand
out what it holds itself.

Rotation is two-slot: after a rotation the previous token stays valid until the
next rotation retires it.)";

const char *kCreateLong =
    R"(Create a control token of your own: it belongs to you (the subject is taken
from your login). Without NAME the server derives one. The token goes to
standard output exactly once, everything else to standard error.)";

const char *kDeleteLong =
    R"(Withdraw a control token: it stops working within about 30 seconds. A token
declared platform-side is refused with that reason.)";

struct CreateFlags {
  std::string account;
  std::vector<std::string> permissions;
  std::string expires;
};

// Builds the request from the optional NAME and the flags. Without NAME or --expires those fields
// keep their defaults. Account and permissions are passed on as typed, with no check here, so an
// unknown action is not caught at this point.
Result<apitypes::ControlTokenCreateRequest> createRequest(const cmdline::CommandRun &run,
                                                          const CreateFlags &flags) {
  apitypes::ControlTokenCreateRequest request;
  if (!run.args.empty()) request.name = run.args[0];
  request.account = flags.account;
  request.permissions = flags.permissions;
  if (!flags.expires.empty()) {
    // Parsed before any client is created, so a malformed date fails without a call to the server.
    // The message repeats the parser's text with an example, and the original error stays attached
    // as the cause.
    auto expires = parseRFC3339(flags.expires);
    if (!expires) {
      return fail(Error::wrap(
          fmt::format("--expires: {} (want RFC3339, e.g. 2027-01-01T00:00:00Z)", expires.error()),
          expires.error()));
    }
    request.expiresAt = *expires;
  }
  return request;
}

Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY_ASSIGN(const apitypes::ControlTokenCreateRequest request, createRequest(run, flags));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::ControlTokenCreated created,
                    client->CreateControlToken(cmdContext(run), request));
  // In structured mode the whole answer goes to standard output and the command ends here, without
  // the box or the bare token line.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, created));
  if (printed) return {};
  // The box goes to standard error, so standard output carries just the token and a newline and
  // can be captured or piped directly.
  writeOnceBox(run.err,
               onceBoxTitle("Control-Token ", created.name, " angelegt für " + created.subject),
               "Rechte: " + text::join(created.permissions, ", "),
               "Das Token erscheint GENAU EINMAL auf stdout - vantor login --token.");
  return writeOutput(run.out, created.token + "\n");
}

Status runRotate(const RootOptions &options, cmdline::CommandRun &run) {
  // Checked before the call because a rotation cannot be repeated harmlessly: the next one retires
  // the token that was still valid as the previous one.
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::ControlTokenRotateResult rotated,
                    client->RotateControlToken(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, rotated));
  if (printed) return {};
  // The braces fill the record by position: name, rotation, fingerprint, previous fingerprint,
  // token. The two fingerprints are easy to swap, so keep this order.
  return printRotated(run.out, run.err, "Control-Token ", "Das bisherige Token",
                      {rotated.name, rotated.rotation, rotated.fingerprint,
                       rotated.previousFingerprint, rotated.token});
}

} // namespace

std::vector<std::string> controlTokenTableHeaders() {
  return {"NAME",     "SUBJECT",     "ACCOUNT",  "PERMISSIONS", "PHASE",
          "ROTATION", "FINGERPRINT", "PREVIOUS", "EXPIRES"};
}

// The cells must match controlTokenTableHeaders in number and order; there are nine of each.
std::vector<std::string> controlTokenTableRow(const ControlToken &token) {
  // A token without a status is shown through an empty one, so the row keeps its full width and
  // the fingerprint cells go through orDash like other missing values.
  const apitypes::ControlTokenStatus status = token.status.value_or(apitypes::ControlTokenStatus{});
  return {token.name,
          token.subject,
          token.account,
          token.permissions.empty() ? "all" : text::join(token.permissions, ","),
          phaseCell(status.phase, false),
          std::to_string(token.rotation),
          orDash(status.fingerprint),
          orDash(status.previousFingerprint),
          expiresCell(token.expiresAt)};
}

std::unique_ptr<cmdline::Command> newControlTokenCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create [NAME]";
  command->shortHelp = "Create a control token of your own - prints it exactly once";
  command->longHelp = kCreateLong;
  command->validateArgs = requireAtMostOneArg;
  // The flag set writes into this struct through raw pointers, and the callback's shared reference
  // keeps it alive until the command runs.
  auto flags = std::make_shared<CreateFlags>();
  auto &set = command->flags();
  set.addString(&flags->account, "account", "", "",
                "service account this token belongs to (default: your login's account)");
  set.addStringSlice(&flags->permissions, "permission", "", {},
                     "action the token may perform (repeatable): placements:write, "
                     "placements:read, keys:write, usage:read; empty = all you hold");
  set.addString(&flags->expires, "expires", "", "", "expiry (RFC3339); empty = open-ended");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCreate(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newControlTokenListCommand(RootOptions &options) {
  // Takes two client methods, one that fetches a single page and one for the list as a whole, plus
  // the table description. The type argument ties both to ControlToken.
  return pagedResourceListCommand<ControlToken>(
      options, "List your tenant's control tokens (metadata, never tokens)",
      &client::Client::ListControlTokensPage, &client::Client::ListControlTokens,
      {controlTokenTableHeaders(), controlTokenTableRow, kPhaseColumn});
}

std::unique_ptr<cmdline::Command> newControlTokenRotateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "rotate NAME";
  command->shortHelp = "Rotate a control token - prints the new token exactly once";
  // runRotate reads args[0] unchecked and depends on this validation.
  command->validateArgs = requireOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runRotate(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newControlTokenDeleteCommand(RootOptions &options) {
  // Only the texts, the client method and the success message are specific to control tokens; the
  // run logic comes from the shared delete command.
  return resourceDeleteCommand(options,
                               {.use = "delete NAME",
                                .aliases = {"rm"},
                                .shortHelp = "Withdraw one of your own control tokens",
                                .longHelp = kDeleteLong},
                               &client::Client::DeleteControlToken, saysWithdrawn("Control-Token"));
}

std::unique_ptr<cmdline::Command> newControlTokenCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "control-token";
  group->aliases = {"control-tokens", "ctoken"};
  group->shortHelp = "Create, inspect, rotate and withdraw control-plane tokens";
  group->longHelp = kControlTokenLong;
  group->add(newControlTokenCreateCommand(options));
  group->add(newControlTokenListCommand(options));
  group->add(newControlTokenRotateCommand(options));
  group->add(newControlTokenDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
