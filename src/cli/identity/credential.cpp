/*
 * Builds the commands that store, list and delete storage credentials, and blanks the secret
 * fields of credentials that come back before they are printed. Creating reads the secret from
 * standard input into the request, sends it, and passes the stored credential through
 * withoutSecrets before printing. Listing goes through two wrappers, one for a single page and one
 * for the full list, that do the same to each item before the shared list command sees it. The
 * flag parser fills a shared struct that the run callback reads later, so parsing has to come
 * first.
 */
#include "cli/identity/credential.h"

#include "apitypes/storage_credential.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/secret_sources.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::StorageCredential;

const char *kCreateExample = R"(  # a Hugging Face token
  printf '%s\n' "$HF_TOKEN" | vantor credential create huggingface hf-main --token-stdin

  # an S3 key pair: the id as a flag, the secret from stdin
  printf '%s\n' "$AWS_SECRET_ACCESS_KEY" | vantor credential create s3 bucket-reader \
      --access-key-id "$AWS_ACCESS_KEY_ID" --secret-access-key-stdin)";

// Targets the flag parser writes into. The two booleans only say that a secret is waiting on
// standard input. The secret itself has no flag, because arguments can show up in process listings
// and shell history.
struct CreateFlags {
  bool tokenStdin = false;
  std::string accessKeyID;
  bool secretAccessKeyStdin = false;
};

// Replies never carry the secret part; should one ever arrive, it is dropped before printing.
StorageCredential withoutSecrets(StorageCredential credential) {
  // Both fields are cleared whatever the type is, so callers need not know which one a credential
  // uses.
  credential.token.clear();
  credential.secretAccessKey.clear();
  return credential;
}

// The credential to send, with its secret part read from `in`; nothing is read when the flags
// do not fit the type.
Result<StorageCredential> credentialFromInput(const std::string &type, const std::string &name,
                                              const CreateFlags &flags, std::istream &in) {
  StorageCredential credential;
  credential.name = name;
  credential.type = type;
  if (type == "s3") {
    // The flags are checked before readSecretLine, so a wrong call fails at once instead of
    // waiting for someone to type.
    if (flags.accessKeyID.empty() || !flags.secretAccessKeyStdin)
      return fail("an s3 credential needs --access-key-id and --secret-access-key-stdin");
    credential.accessKeyId = flags.accessKeyID;
    VANTOR_TRY_ASSIGN(credential.secretAccessKey, readSecretLine(in, "secret access key"));
    return credential;
  }
  if (type == "huggingface") {
    if (!flags.tokenStdin) return fail("a huggingface credential needs --token-stdin");
    VANTOR_TRY_ASSIGN(credential.token, readSecretLine(in, "token"));
    return credential;
  }
  // The comparison is exact, so "S3" ends up here too. The command's own argument check only
  // counts words, which makes this the place where an unknown type is caught.
  return failf("type must be huggingface or s3, not {}", text::quote(type));
}

Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  // An unusable output format has to fail before CreateCredential; afterwards the credential would
  // already be stored and the user would see only an error.
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY_ASSIGN(const StorageCredential credential,
                    credentialFromInput(run.args[0], run.args[1], flags, run.in));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(StorageCredential stored,
                    client->CreateCredential(cmdContext(run), credential));
  stored = withoutSecrets(std::move(stored));
  // The text form takes name and type from the request, so it does not depend on which fields the
  // reply fills in. The record handed over for printing is the blanked reply.
  return printRecordOrText(options.output, run.out, stored, [&](const StorageCredential &) {
    return fmt::format("credential {} ({}) stored - the value is not shown again\n",
                       credential.name, credential.type);
  });
}

// The list calls, with the secret parts dropped from every item.
Result<apitypes::StorageCredentialList> pageWithoutSecrets(const client::Client &client,
                                                           const Context &ctx,
                                                           const client::ListOptions &options) {
  // Items are rewritten in place, so whatever else the page carries beside them goes back to the
  // list command unchanged.
  VANTOR_TRY_ASSIGN(apitypes::StorageCredentialList page, client.ListCredentialsPage(ctx, options));
  for (StorageCredential &item : page.items)
    item = withoutSecrets(std::move(item));
  return page;
}

Result<std::vector<StorageCredential>> allWithoutSecrets(const client::Client &client,
                                                         const Context &ctx) {
  VANTOR_TRY_ASSIGN(std::vector<StorageCredential> items, client.ListCredentials(ctx));
  for (StorageCredential &item : items)
    item = withoutSecrets(std::move(item));
  return items;
}

// The cells follow the order of the headers in newCredentialListCommand; change both together.
// Phase, fingerprint and message may be empty and then go through orDash.
TableRow credentialRow(const StorageCredential &item) {
  return {item.name, item.type, orDash(item.phase), orDash(item.fingerprint), orDash(item.message)};
}

} // namespace

std::unique_ptr<cmdline::Command> newCredentialCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create (huggingface|s3) NAME";
  command->shortHelp = "Store a credential; the value is read from stdin and never shown again";
  command->example = kCreateExample;
  command->validateArgs = cmdline::args::exactly(2);
  // The flag set gets raw pointers into this struct, and the run callback is called after this
  // function has returned. The shared_ptr copy held by the callback keeps the struct alive for
  // both.
  auto flags = std::make_shared<CreateFlags>();
  auto &set = command->flags();
  set.addBool(&flags->tokenStdin, "token-stdin", "", false,
              "read the Hugging Face token from stdin");
  set.addString(&flags->accessKeyID, "access-key-id", "", "", "S3 access key id");
  set.addBool(&flags->secretAccessKeyStdin, "secret-access-key-stdin", "", false,
              "read the S3 secret access key from stdin");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCreate(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newCredentialListCommand(RootOptions &options) {
  // Both wrappers are needed: one serves page requests and the other the full list. Passing a
  // client method directly would skip the blanking.
  return pagedResourceListCommand<StorageCredential>(
      options, "List your credentials (never their values)", pageWithoutSecrets, allWithoutSecrets,
      {{"NAME", "TYPE", "PHASE", "FINGERPRINT", "MESSAGE"}, credentialRow});
}

std::unique_ptr<cmdline::Command> newCredentialDeleteCommand(RootOptions &options) {
  return resourceDeleteCommand(
      options,
      {.use = "delete NAME",
       .shortHelp = "Delete a credential (refused while a store or model uses it)",
       .validateArgs = cmdline::args::exactly(1)},
      &client::Client::DeleteCredential, saysDeleted("credential"));
}

std::unique_ptr<cmdline::Command> newCredentialCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "credential";
  group->aliases = {"credentials", "cred"};
  group->shortHelp = "Storage credentials of your access (S3 key pair, Hugging Face token)";
  group->add(newCredentialCreateCommand(options));
  group->add(newCredentialListCommand(options));
  group->add(newCredentialDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
