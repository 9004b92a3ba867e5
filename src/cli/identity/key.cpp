/*
 * Creates, lists, rotates and withdraws API keys, with credentials on standard output and the
 * words around them on standard error, so that the output can be piped. Create builds its request
 * from the flags through keyCreateRequest, while rotate sends just the name. Both check the output
 * format before the server changes anything, then print either the structured reply or the bare
 * credential with its explanations. The list combines fixed headers, a row function and the
 * position of the phase column, which have to agree with each other.
 */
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

using apitypes::ApiKey;

// Zero-based position of PHASE in keyTableHeaders: NAME is 0, SUBJECT 1, ACCOUNT 2, GATEWAY 3 and
// PHASE 4. A column added before it moves this number.
constexpr int kPhaseColumn = 4;

const char *kKeyLong =
    R"(An API key calls models: it is the OpenAI-compatible key of your gateway (the
tenant's own, your workspace or the border) and never orders anything. To order,
use a control token (vantor control-token).

Limits (--budget, --rpm, --tpm) are enforced by the gateway, which answers 429
naming the limit. --catalog=false and --models restrict which models the key may
call.

Rotation is two-slot: after a rotation the previous key stays valid until the
next rotation retires it.

You manage your own keys. Application and platform keys are declared elsewhere:
they show up in the list, but create and delete do not touch them.)";

const char *kCreateLong =
    R"(Create a key of your own. The key belongs to you: the subject is taken from your
login, never from a flag. Without NAME the server derives one from your subject.

Two credentials come back, each exactly once: the control-plane token that orders,
and the gateway key that calls models. Standard output gets the gateway key alone,
so it can be piped; everything else goes to standard error.

--team puts the key into a named gateway team instead of your tenant's own (the
team is created if missing). The team alone decides which models the key reaches:
a key in a named team does not see the placements of the tenant team.)";

const char *kRotateLong =
    R"(Rotate a key: the new gateway key goes to standard output, everything else to
standard error. The previous key stays valid until the next rotation; revocations
take effect within about 30 seconds.)";

const char *kDeleteLong =
    R"(Withdraw a key you created: its gateway key stops working within about 30
seconds. A control token of the same name is a separate object and stays. A key
declared platform-side is refused with that reason.)";

Status runCreate(const RootOptions &options, const KeyCreateFlags &flags,
                 cmdline::CommandRun &run) {
  const std::optional<std::string> name =
      run.args.empty() ? std::nullopt : std::optional<std::string>(run.args[0]);
  // The credential is shown only once, so a format error after CreateKey would leave a key behind
  // whose value the user never saw.
  VANTOR_TRY(checkOutputFormat(options.output));
  // Built before the client, so a malformed --expires ends the command without a request.
  VANTOR_TRY_ASSIGN(const apitypes::ApiKeyCreateRequest request, keyCreateRequest(name, flags));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::ApiKeyCreated created,
                    client->CreateKey(cmdContext(run), request));
  // The structured reply stands alone: when it has been printed, the box and the hints below are
  // skipped so that nothing else follows it.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, created));
  if (printed) return {};
  // The box goes to standard error and ahead of the key, which leaves the key as the only text in
  // a pipe. An empty team is replaced by a phrase for the tenant's own team, so the line has no
  // gap.
  writeOnceBox(run.err, onceBoxTitle("Key ", created.name, " angelegt für " + created.subject),
               "Team: " + (created.team.empty() ? "(dein Tenant-Team)" : created.team) +
                   "   Gateway: " + created.gatewayURL,
               "Der Key erscheint GENAU EINMAL auf stdout (OPENAI_API_KEY).");
  if (!created.gatewayKey.empty()) return writeOutput(run.out, created.gatewayKey + "\n");
  // A reply with a token but no gateway key puts the token on standard output. The note on
  // standard error is what tells the reader that this line is a different credential.
  if (!created.token.empty()) {
    VANTOR_TRY(writeOutput(run.out, created.token + "\n"));
    run.err << "Alter Server: Zeile 1 = Control-Plane-Token; der Gateway-Key fehlt.\n";
    return {};
  }
  // With neither credential in the reply, standard output stays empty and the command still
  // succeeds, because the create call itself did. The hint names the command that fetches the
  // gateway key later.
  run.err << "Kein Gateway-Key ausgegeben - der Operator hat den Key noch nicht geprägt (vantor "
             "key rotate holt ihn nach).\n";
  return {};
}

Status runRotate(const RootOptions &options, cmdline::CommandRun &run) {
  // Checked before RotateKey for the same reason as in runCreate: by then the server has issued a
  // new credential, and failing to print it would lose it.
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::ApiKeyRotateResult rotated,
                    client->RotateKey(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, rotated));
  if (printed) return {};
  // The braces fill the fields by position: name, rotation, new fingerprint, previous fingerprint
  // and the credential to print. The credential is the gateway key, or the token when the reply
  // has no gateway key.
  return printRotated(run.out, run.err, "Key ", "Der bisherige Key",
                      {rotated.name, rotated.rotation, rotated.fingerprint,
                       rotated.previousFingerprint,
                       rotated.gatewayKey.empty() ? rotated.token : rotated.gatewayKey});
}

} // namespace

Result<apitypes::ApiKeyCreateRequest> keyCreateRequest(const std::optional<std::string> &name,
                                                       const KeyCreateFlags &flags) {
  // Optional groups are set only when a flag asks for them, so the server can tell "not given"
  // from a chosen value. The function neither prints nor calls the server.
  apitypes::ApiKeyCreateRequest request;
  if (name) request.name = *name;
  request.account = flags.account;
  request.team = flags.team;
  // An amount or a positive rate creates the group; budget mode and period only qualify a budget
  // and do not create it alone. With just --rpm 60, the limits carry rpm 60, tpm 0 and empty
  // budget fields.
  if (!flags.budget.empty() || flags.rpm > 0 || flags.tpm > 0) {
    request.limits = apitypes::KeyLimits{flags.budget, flags.budgetMode, flags.budgetPeriod,
                                         flags.rpm, flags.tpm};
  }
  // With the defaults, catalog on and no models named, the group stays unset and restricts
  // nothing. --catalog=false alone changes only the catalog field. Naming two models sets
  // placements to "listed" with those two and leaves the catalog field at its own default.
  if (!flags.catalog || !flags.models.empty()) {
    apitypes::KeyModels models;
    if (!flags.catalog) models.catalog = false;
    if (!flags.models.empty()) {
      models.placements = "listed";
      models.list = flags.models;
    }
    request.models = models;
  }
  // Only the format is checked here. The error names the flag and shows the expected form, and it
  // wraps the parser's error so that the cause is kept.
  if (!flags.expires.empty()) {
    auto expires = parseRFC3339(flags.expires);
    if (!expires) {
      return fail(Error::wrap(fmt::format("--expires: {} (want RFC3339)", expires.error()),
                              expires.error()));
    }
    request.expiresAt = *expires;
  }
  return request;
}

// The time is converted to the local zone; the RFC 3339 form still carries the offset, so the
// moment stays unambiguous. A dash means the key has no expiry.
std::string expiresCell(const std::optional<Timestamp> &expires) {
  return expires ? formatRFC3339(inLocal(expires->time)) : "-";
}

// The remark is added to the phase instead of replacing it, because a key can reach its budget and
// still be in a working phase. "Ready" becomes "Ready (Budget erreicht)", and an empty phase
// becomes "- (Budget erreicht)".
std::string phaseCell(const std::string &phase, bool limitReached) {
  return orDash(phase) + (limitReached ? " (Budget erreicht)" : "");
}

// keyTableRow fills its cells in exactly this order, and kPhaseColumn counts along it.
std::vector<std::string> keyTableHeaders() {
  return {"NAME",     "SUBJECT",     "ACCOUNT",  "GATEWAY", "PHASE",
          "ROTATION", "FINGERPRINT", "PREVIOUS", "EXPIRES"};
}

std::vector<std::string> keyTableRow(const ApiKey &key) {
  const apitypes::ApiKeyStatus status = key.status.value_or(apitypes::ApiKeyStatus{});
  return {key.name,
          key.subject,
          key.account,
          orDash(status.gateway),
          phaseCell(status.phase, status.limitReached),
          std::to_string(key.rotation),
          orDash(status.fingerprint),
          orDash(status.previousFingerprint),
          expiresCell(key.expiresAt)};
}

RemovedReport saysWithdrawn(std::string noun) {
  // The noun is moved into the closure, because the report is called after this function has
  // returned. It writes to standard error, so this message leaves standard output empty.
  return [noun = std::move(noun)](cmdline::CommandRun &run, const std::string &name) -> Status {
    run.err << fmt::format("{} {} zurückgezogen.\n", noun, name);
    return {};
  };
}

std::unique_ptr<cmdline::Command> newKeyCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create [NAME]";
  command->shortHelp = "Create a key of your own - prints both credentials exactly once";
  command->longHelp = kCreateLong;
  command->validateArgs = requireAtMostOneArg;
  // The parser writes through raw pointers into this struct, and the run callback reads it later;
  // the callback's shared_ptr copy keeps it alive in between.
  auto flags = std::make_shared<KeyCreateFlags>();
  auto &set = command->flags();
  set.addString(&flags->team, "team", "", "", "Gateway-Team des Keys (leer = Tenant-Team)");
  set.addString(&flags->account, "account", "", "",
                "Service-Account, zu dem der Key gehört (leer = dein Zugang)");
  set.addString(&flags->budget, "budget", "", "", "Budget in EUR je Periode (leer = unbegrenzt)");
  set.addString(&flags->budgetMode, "budget-mode", "", "",
                "stop (429 am Budget, Default) oder warn (nur Status-Flag)");
  set.addString(&flags->budgetPeriod, "budget-period", "", "",
                "Budget-Periode, z. B. 30d (leer = kein Reset)");
  set.addInt64(&flags->rpm, "rpm", "", 0, "Anfragen je Minute (0 = unbegrenzt)");
  set.addInt64(&flags->tpm, "tpm", "", 0, "Token je Minute (0 = unbegrenzt)");
  // The default has to be true: keyCreateRequest takes false as a wish to shut the catalog out, so
  // a false default would restrict every key created without this flag.
  set.addBool(&flags->catalog, "catalog", "", true,
              "öffentlichen Katalog inkl. Pay-per-Use freigeben");
  set.addStringSlice(&flags->models, "models", "", {},
                     "nur diese eigenen Modelle (servedName) freigeben; leer = alle sichtbaren");
  set.addString(&flags->expires, "expires", "", "", "Ablauf (RFC3339); leer = unbefristet");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCreate(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newKeyListCommand(RootOptions &options) {
  // The page method and the full-list method must return the same kind of item, since keyTableRow
  // formats the rows for both.
  return pagedResourceListCommand<ApiKey>(options, "List your API keys (metadata, never tokens)",
                                          &client::Client::ListKeysPage, &client::Client::ListKeys,
                                          {keyTableHeaders(), keyTableRow, kPhaseColumn});
}

std::unique_ptr<cmdline::Command> newKeyRotateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "rotate NAME";
  command->shortHelp = "Rotate a key - prints the new gateway key exactly once";
  command->longHelp = kRotateLong;
  // runRotate reads args[0] directly and depends on this check.
  command->validateArgs = requireOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runRotate(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newKeyDeleteCommand(RootOptions &options) {
  return resourceDeleteCommand(
      options,
      {.use = "delete NAME",
       .aliases = {"rm"},
       .shortHelp = "Withdraw one of your own keys - the gateway key stops working",
       .longHelp = kDeleteLong},
      &client::Client::DeleteKey, saysWithdrawn("Key"));
}

// The create and rotate callbacks hold a reference to `options` and read it when they run, so the
// object has to outlive the returned command.
std::unique_ptr<cmdline::Command> newKeyCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "key";
  group->aliases = {"keys"};
  group->shortHelp = "Create, inspect, rotate and withdraw your API keys";
  group->longHelp = kKeyLong;
  group->add(newKeyCreateCommand(options));
  group->add(newKeyListCommand(options));
  group->add(newKeyRotateCommand(options));
  group->add(newKeyDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
