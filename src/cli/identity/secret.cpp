/*
 * Builds the commands that create, list, show and delete named sets of environment variables.
 * Values travel one way: runCreate collects them from the given sources, checks them and sends
 * them, while records that come back pass through withoutValues before they are printed. List and
 * get are put together from shared helpers that take a fetch function and a formatting function.
 * The stripping sits in the fetch functions, so it comes ahead of the formatting.
 */
#include "cli/identity/secret.h"

#include "apitypes/secret_rules.h"
#include "base/text.h"
#include "cli/identity/history.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/secret_sources.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::WorkspaceSecret;

const char *kSecretLong =
    R"(A workspace secret is a named set of environment variables. Name it in an order
(--secret NAME of placements and training jobs) and its keys become environment
variables of the container.

Values go in once and are never shown again: not by list, not by get, not by
-o json. Creating a secret under an existing name replaces its values: placements
that use it roll their pods, a running training job keeps the value it started
with.)";

const char *kCreateExample = R"(  # a token, piped in (stays out of your shell history)
  printf '%s\n' "$HF_TOKEN" | vantor secret create hf --from-stdin HF_TOKEN

  # every variable of a file
  vantor secret create app-env --from-env-file ./app.env

  # a certificate file as one variable
  vantor secret create corp-ca --from-file CA_PEM=./ca.pem)";

// The server never returns values; should one ever arrive, it is dropped before printing.
WorkspaceSecret withoutValues(WorkspaceSecret secret) {
  // The variable names are in keys, a field of its own, so they can still be printed once the
  // values are cleared.
  secret.data.clear();
  return secret;
}

// "2026-03-01 09:15" in local time, or "-".
std::string updatedCell(const std::optional<Timestamp> &updated) {
  if (!updated) return "-";
  // Sixteen characters are ten for the date, one space and five for hours and minutes, so
  // "2026-03-01 09:15:42" is cut to "2026-03-01 09:15".
  return wallClockText(inLocal(updated->time)).substr(0, 16);
}

// Name and output format are checked first, so a bad argument stops the command before standard
// input is consumed and before anything is stored. An unknown format found only after the request
// would report an error for a secret that had already been replaced.
Status runCreate(const RootOptions &options, const SecretSources &sources,
                 cmdline::CommandRun &run) {
  const std::string &name = run.args[0];
  VANTOR_TRY(apitypes::validateSecretName(name));
  VANTOR_TRY(checkOutputFormat(options.output));
  WorkspaceSecret secret;
  secret.name = name;
  secret.kind = "generic";
  VANTOR_TRY_ASSIGN(secret.data, sources.collect(run.in));
  // The collected values are checked before a client is made, so data that breaks the rules ends
  // the command without a request.
  VANTOR_TRY(apitypes::validateSecretData(secret.data));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(WorkspaceSecret stored, client->PutSecret(cmdContext(run), name, secret));
  // Stripping happens before printRecordOrText gets the record, so it covers structured output as
  // well as the text built in the lambda.
  stored = withoutValues(std::move(stored));
  return printRecordOrText(options.output, run.out, stored, [&](const WorkspaceSecret &kept) {
    std::string text = fmt::format("secret {} stored ({}) - the values are not shown again\n", name,
                                   text::join(kept.keys, ", "));
    // The second line appears only when the reply names users. A secret hf with the key HF_TOKEN
    // and no users prints just "secret hf stored (HF_TOKEN) - the values are not shown again".
    if (!kept.usedBy.empty()) {
      text += fmt::format("used by {}: placements roll to the new values, running training jobs "
                          "keep the old ones\n",
                          text::join(kept.usedBy, ", "));
    }
    return text;
  });
}

// The read calls, with any values dropped.
Result<std::vector<WorkspaceSecret>> allWithoutValues(const client::Client &client,
                                                      const Context &ctx) {
  VANTOR_TRY_ASSIGN(std::vector<WorkspaceSecret> secrets, client.ListSecrets(ctx));
  // Each record is moved through withoutValues and assigned back to its place, so the order and
  // number of records stay as the client returned them.
  for (WorkspaceSecret &secret : secrets)
    secret = withoutValues(std::move(secret));
  return secrets;
}

// Fetch function for the get command. Clearing the values here, and not in secretText, means the
// record is already without them when it reaches the show helper.
Result<WorkspaceSecret> getWithoutValues(const client::Client &client, const Context &ctx,
                                         std::string_view name) {
  VANTOR_TRY_ASSIGN(WorkspaceSecret secret, client.GetSecret(ctx, name));
  return withoutValues(std::move(secret));
}

// The cells must keep the order of the headers in newSecretListCommand. Lists are joined with a
// bare comma, so the keys A and B form the single word "A,B" in their column.
TableRow secretRow(const WorkspaceSecret &secret) {
  return {secret.name, text::join(secret.keys, ","), updatedCell(secret.updatedAt),
          orDash(text::join(secret.usedBy, ","))};
}

} // namespace

std::string secretText(const WorkspaceSecret &secret) {
  return fmt::format("name:     {}\nkind:     {}\nkeys:     {}\nused by:  {}\n", secret.name,
                     secret.kind, text::join(secret.keys, ", "),
                     orDash(text::join(secret.usedBy, ", ")));
}

std::unique_ptr<cmdline::Command> newSecretCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create NAME";
  command->aliases = {"set", "put"};
  command->shortHelp = "Create or replace a secret";
  command->example = kCreateExample;
  command->validateArgs = cmdline::args::exactly(1);
  // addTo ties the source flags to this object and run reads it later, after parsing. The
  // shared_ptr captured by run keeps it alive once this function has returned.
  auto sources = std::make_shared<SecretSources>();
  sources->addTo(*command);
  command->run = [&options, sources](cmdline::CommandRun &run) {
    return runCreate(options, *sources, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newSecretListCommand(RootOptions &options) {
  return unpagedResourceListCommand<WorkspaceSecret>(
      options, "List your tenant's secrets (keys and users, never values)", allWithoutValues,
      {{"NAME", "KEYS", "UPDATED", "USED BY"}, secretRow});
}

std::unique_ptr<cmdline::Command> newSecretGetCommand(RootOptions &options) {
  return resourceShowCommand(options,
                             {.use = "get NAME",
                              .aliases = {"show"},
                              .shortHelp = "Show one secret (keys and users, never values)",
                              .validateArgs = cmdline::args::exactly(1)},
                             getWithoutValues, secretText);
}

// The client method is passed directly, with no wrapper like getWithoutValues, and the
// confirmation is the report that saysDeleted builds from the noun.
std::unique_ptr<cmdline::Command> newSecretDeleteCommand(RootOptions &options) {
  return resourceDeleteCommand(options,
                               {.use = "delete NAME",
                                .shortHelp = "Delete a secret (refused while an order names it)",
                                .validateArgs = cmdline::args::exactly(1)},
                               &client::Client::DeleteSecret, saysDeleted("secret"));
}

// The reference to options is handed on to the subcommands, and create keeps it in its run
// function, so options must outlive the returned group.
std::unique_ptr<cmdline::Command> newSecretCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "secret";
  group->aliases = {"secrets"};
  group->shortHelp = "Workspace secrets: environment variables for your placements and training "
                     "jobs (values are write-only)";
  group->longHelp = kSecretLong;
  group->add(newSecretCreateCommand(options));
  group->add(newSecretListCommand(options));
  group->add(newSecretGetCommand(options));
  group->add(newSecretDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
