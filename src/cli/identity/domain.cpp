/*
 * Binds a tenant's own host names, shows their state and the DNS records still to set, and unbinds
 * them. Binding validates the request locally, sends it, and prints domainText followed by
 * dnsInstructions; domainText in turn gets its state line from domainState. List and get plug a
 * client method and a formatter into shared command builders, while bind and unbind run functions
 * of their own. The host travels as typed, and a normalised copy is made only for the messages.
 */
#include "cli/identity/domain.h"

#include "apitypes/domain_host.h"
#include "base/text.h"
#include "cli/identity/history.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Domain;

const char *kDomainLong =
    R"(Bind a domain of your own (for example ai.example.com) to your workspace. The
answer names the CNAME to set at your DNS - it is the proof that the
domain is yours; the platform serves the host once the CNAME resolves
and fetches the certificate itself (no DNS access, no wildcard).

Products:
  inference  the OpenAI API at the host under /v1 (the default)
  portal     the bare host
  chat       chat.<host>
  code       code.<host>

The web products need the
platform's identity broker and say so while it is not there. The admin UI
stays on the platform's own host.)";

const char *kBindExample = R"(  vantor domain bind ai.example.com
  vantor domain bind ai.example.com --product inference --product chat)";

// The host goes as typed to the checks and the client, which each normalise it once: normalising
// twice would take off a second trailing dot that has to fail the DNS-name rule.
Status runBind(const RootOptions &options, const std::vector<std::string> &products,
               cmdline::CommandRun &run) {
  Domain binding;
  binding.host = run.args[0];
  // Without --product the list stays empty; no default is filled in here.
  binding.products = products;
  // Runs before the client is built, so a binding that breaks the rules is never sent.
  VANTOR_TRY(apitypes::validate(binding));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const Domain bound, client->BindDomain(cmdContext(run), binding));
  // Starts again from the typed host, so this copy is normalised once as well. It is used only in
  // the follow-up command that dnsInstructions prints.
  const std::string host = apitypes::normalizeDomainHost(binding.host);
  return printRecordOrText(options.output, run.out, bound, [&](const Domain &domain) {
    return domainText(domain) + dnsInstructions(domain, host);
  });
}

TableRow domainRow(const Domain &domain) {
  // The table has one NOTE column, so a problem takes precedence over a note; domainText shows
  // both. The two operands are strings of the same type, so the reference binds to the field
  // itself and nothing is copied.
  const std::string &remark = !domain.problem.empty() ? domain.problem : domain.note;
  return {domain.host, text::join(domain.products, ","),
          domain.verified ? "verified" : "pending CNAME", orDash(domain.target), orDash(remark)};
}

Status runUnbind(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY(client->UnbindDomain(cmdContext(run), run.args[0])); // normalises it once
  // The call leaves no record to take the name from, so the message uses the normalised argument.
  // It is written only after the unbind has succeeded.
  const std::string host = apitypes::normalizeDomainHost(run.args[0]);
  return writeText(run.out,
                   fmt::format("domain {} unbound - you can remove its CNAME now\n", host));
}

} // namespace

// The time is looked at only for a verified domain, so a time on an unverified one does not show.
// A check at 2025-03-01 09:15:00 local time gives "verified 2025-03-01 09:15": wallClockText
// writes 19 characters, and the first 16 end after the minutes.
std::string domainState(const Domain &domain) {
  if (!domain.verified) return "pending CNAME";
  if (!domain.verifiedAt) return "verified";
  // Date and time to the minute.
  return "verified " + wallClockText(inLocal(domain.verifiedAt->time)).substr(0, 16);
}

std::string domainText(const Domain &domain) {
  // Each label is padded to 11 characters so the values line up; "host:" takes six blanks and
  // "products:" two. A new line should keep that width.
  std::string text =
      fmt::format("host:      {}\nproducts:  {}\nstate:     {}\ntarget:    {}\n", domain.host,
                  text::join(domain.products, ", "), domainState(domain), orDash(domain.target));
  if (!domain.hosts.empty()) text += fmt::format("serving:   {}\n", text::join(domain.hosts, ", "));
  if (!domain.problem.empty()) text += fmt::format("problem:   {}\n", domain.problem);
  if (!domain.note.empty()) text += fmt::format("note:      {}\n", domain.note);
  return text;
}

std::string dnsInstructions(const Domain &domain, const std::string &host) {
  // Verified wins over the records: once the domain is verified nothing is printed, even if the
  // reply still lists some.
  if (domain.verified || domain.records.empty()) return "";
  // The leading newline leaves a blank line after the domainText output that runBind puts in
  // front. A record ending in "edge.example.net" is printed with a dot added, and one ending in
  // "edge.example.net." stays as it is.
  std::string text = "\nset at your DNS:\n";
  // The final dot makes the name absolute; a record that already ends in one keeps it single.
  for (const std::string &record : domain.records)
    text += fmt::format("  {}{}\n", record, text::hasSuffix(record, ".") ? "" : ".");
  text += fmt::format("then check with: vantor domain get {}\n", host);
  return text;
}

std::unique_ptr<cmdline::Command> newDomainBindCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "bind HOST";
  command->shortHelp = "Bind a domain (or replace its products) and show the CNAME to set";
  command->example = kBindExample;
  // runBind reads args[0] without a check of its own, so it depends on this rule.
  command->validateArgs = requireOneArg;
  // The flag set holds only the raw pointer; the copy captured by the run callback keeps the
  // vector alive until the command runs.
  auto products = std::make_shared<std::vector<std::string>>();
  command->flags().addStringArray(products.get(), "product", "", {},
                                  "inference|portal|chat|code (repeatable; default inference)");
  command->run = [&options, products](cmdline::CommandRun &run) {
    return runBind(options, *products, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newDomainListCommand(RootOptions &options) {
  return unpagedResourceListCommand<Domain>(
      options, "List your domains and whether they are verified", &client::Client::ListDomains,
      {{"HOST", "PRODUCTS", "STATE", "CNAME TARGET", "NOTE"}, domainRow});
}

std::unique_ptr<cmdline::Command> newDomainGetCommand(RootOptions &options) {
  return resourceShowCommand(options,
                             {.use = "get HOST",
                              .aliases = {"show"},
                              .shortHelp = "Show one domain with the records to set"},
                             &client::Client::GetDomain, domainText);
}

std::unique_ptr<cmdline::Command> newDomainUnbindCommand(RootOptions &options) {
  return wordedCommand({.use = "unbind HOST",
                        .aliases = {"delete"},
                        .shortHelp = "Unbind a domain (its routes and certificate go)"},
                       [&options](cmdline::CommandRun &run) { return runUnbind(options, run); });
}

std::unique_ptr<cmdline::Command> newDomainCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "domain";
  group->aliases = {"domains"};
  group->shortHelp = "Your own domains: bind ai.example.com to your workspace by CNAME";
  group->longHelp = kDomainLong;
  group->add(newDomainBindCommand(options));
  group->add(newDomainListCommand(options));
  group->add(newDomainGetCommand(options));
  group->add(newDomainUnbindCommand(options));
  return group;
}

} // namespace vantor::cli
