/*
 * Mints an API token without contacting the server and turns its hash into a Kubernetes Secret
 * manifest. The command's flags land in a shared AdminTokenFlags; runGenerate checks them, draws
 * and hashes the token, then writes to two streams: the manifest to standard output, where it can
 * be piped into kubectl, and the token to standard error. The check has to come before the
 * manifest is built, because tokenSecretManifest inserts name and namespace without quoting.
 */
#include "cli/identity/admin.h"

#include "auth/token.h"
#include "base/text.h"
#include "base/yaml_text.h"
#include "cli/kit/output.h"

#include <fmt/format.h>
#include <re2/re2.h>

namespace vantor::cli {

namespace {

const char *kGenerateLong =
    R"(Generate a fresh API token offline and print the Kubernetes Secret that the
server authenticates it against. Only the token's SHA-256 hash is stored in the
Secret; the token itself appears once, on standard error.

Hand the token to its user and apply the manifest, for example:

  vantor admin token generate --tenant acme --subject dev@acme.example \
      --name acme-dev | kubectl apply -f -

Revoking the token means deleting the Secret.)";

// Kubernetes object names: a DNS subdomain for the Secret, a DNS label for its namespace.
bool isDNSSubdomain(const std::string &text) {
  // Dot-separated labels that start and end with a letter or digit: "acme.dev-1" matches, while
  // "acme..dev", "-acme" and the empty string do not. The pattern is static, so it is compiled
  // once, on the first call.
  static const RE2 pattern(R"([a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*)");
  return text.size() <= 253 && RE2::FullMatch(text, pattern);
}

bool isDNSLabel(const std::string &text) {
  static const RE2 pattern(R"([a-z0-9]([-a-z0-9]*[a-z0-9])?)");
  return text.size() <= 63 && RE2::FullMatch(text, pattern);
}

// The order matters: bad flags stop the run before a token exists, and a failed manifest write
// returns before the token is shown, so the user does not receive a token whose Secret was not
// printed.
Status runGenerate(const AdminTokenFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY(checkAdminTokenFlags(flags));
  VANTOR_TRY_ASSIGN(const std::string token, auth::GenerateToken());
  VANTOR_TRY_ASSIGN(const std::string hash, auth::HashToken(token));
  VANTOR_TRY(writeOutput(run.out, tokenSecretManifest(flags, hash)));
  run.err << fmt::format("\nAPI token (shown once, not stored anywhere):\n{}\n", token);
  run.err.flush();
  return {};
}

} // namespace

// Exactly one of tenant and admin must be set, and tokenSecretManifest relies on that when it
// picks its branch. The subject is optional and passes unchecked.
Status checkAdminTokenFlags(const AdminTokenFlags &flags) {
  if (!flags.admin && flags.tenant.empty())
    return fail("--tenant is required (or --admin for a read-only platform token)");
  if (flags.admin && !flags.tenant.empty())
    return fail("--admin tokens are not tenant-bound - drop --tenant");
  if (flags.name.empty()) return fail("--name is required (Secret name)");
  if (!isDNSSubdomain(flags.name)) {
    return failf("--name {} is no Secret name (lower-case letters, digits, '-' and '.', at most "
                 "253 characters)",
                 text::quote(flags.name));
  }
  if (!isDNSLabel(flags.nmspace)) {
    return failf("--namespace {} is no namespace name (lower-case letters, digits and '-', at "
                 "most 63 characters)",
                 text::quote(flags.nmspace));
  }
  return {};
}

std::string tokenSecretManifest(const AdminTokenFlags &flags, const std::string &tokenHash) {
  // Name and namespace are checked names; tenant and subject are quoted where YAML needs it, so
  // no value can add lines (a scope, say) to the Secret.
  std::string manifest = "apiVersion: v1\nkind: Secret\nmetadata:\n";
  manifest += fmt::format("  name: {}\n", flags.name);
  manifest += fmt::format("  namespace: {}\n", flags.nmspace);
  manifest += fmt::format("  labels:\n    {}: \"true\"\n", kAPITokenLabel);
  manifest += "stringData:\n";
  manifest += fmt::format("  tokenHash: {}\n", tokenHash);
  // A Secret carries either the admin scope or a tenant, not both. With admin set, a tenant would
  // be dropped here without a word, which is why checkAdminTokenFlags refuses the pair.
  if (flags.admin) {
    manifest += "  scope: admin\n";
  } else {
    manifest += fmt::format("  tenant: {}\n", yaml::scalar(flags.tenant));
  }
  if (!flags.subject.empty())
    manifest += fmt::format("  subject: {}\n", yaml::scalar(flags.subject));
  return manifest;
}

std::unique_ptr<cmdline::Command> newAdminTokenGenerateCommand(RootOptions &) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "generate";
  command->shortHelp = "Mint an API token and print its Secret manifest";
  command->longHelp = kGenerateLong;
  command->validateArgs = cmdline::args::none();
  // The flag set keeps raw pointers into this struct, and the run callback holds a shared
  // reference to it, so the struct outlives this function and still exists when the command runs.
  auto flags = std::make_shared<AdminTokenFlags>();
  auto &set = command->flags();
  set.addString(&flags->tenant, "tenant", "", "", "the Tenant this token acts for");
  set.addString(&flags->subject, "subject", "", "", "identity for audit logs (email)");
  set.addString(&flags->name, "name", "", "", "Secret name");
  // This default repeats the one in AdminTokenFlags; change both together.
  set.addString(&flags->nmspace, "namespace", "", "vantor-ai-api",
                "Secret namespace (the server's namespace)");
  set.addBool(&flags->admin, "admin", "", false,
              "mint a read-only platform token instead of a tenant token");
  command->run = [flags](cmdline::CommandRun &run) { return runGenerate(*flags, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newAdminTokenCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "token";
  group->shortHelp = "Manage API tokens";
  group->add(newAdminTokenGenerateCommand(options));
  return group;
}

std::unique_ptr<cmdline::Command> newAdminCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "admin";
  group->shortHelp = "Platform-side helpers (no API calls)";
  group->add(newAdminTokenCommand(options));
  return group;
}

} // namespace vantor::cli
