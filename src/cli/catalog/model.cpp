/*
 * Browses the model catalogue, shows, lists and deletes the tenant's registered models, and holds
 * formatting and waiting code that the other model commands use. The list, show and delete actions
 * get a client, call it, and pass a failure straight back. For list and show, structured output
 * comes first; tables and labelled text are built when printStructured reports that it printed
 * nothing. waitModel re-reads a record until it settles, and the import and register commands rely
 * on it for --wait.
 */
#include "cli/catalog/model.h"

#include "base/duration.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/poll_interval.h"
#include "cli/kit/poll_until.h"
#include "cli/kit/record_text.h"
#include "cli/kit/table.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cstdlib>

namespace vantor::cli {

namespace {

using apitypes::Model;
using apitypes::RegisteredModel;

// The default handed to pollInterval; waiting code should call modelPollInterval() instead, so
// that a shortened interval takes effect there as well.
constexpr auto kModelPollInterval = std::chrono::seconds(3);
constexpr std::size_t kShortRevision = 12;

// Builds the cells in the header order of listCatalogue. `withDeprecation` must be the value that
// decided on the extra header, or rows and headers differ in length.
TableRow catalogueRow(const Model &model, bool withDeprecation) {
  // `tools` has three states: yes, no, and "-" when the catalogue does not state it.
  TableRow row = {model.name,
                  catalogueSource(model),
                  model.mode,
                  formatContext(model.contextTokens),
                  model.tools ? (*model.tools ? "yes" : "no") : "-",
                  formatModalities(model.modalities),
                  model.runtime,
                  model.baseModel,
                  formatPrice(model.pricing),
                  model.size};
  if (withDeprecation) row.push_back(deprecationCell(model));
  return row;
}

Status listCatalogue(const RootOptions &options, const client::Client &client,
                     cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const apitypes::ModelList list, client.ListModels(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  // One deprecated model adds the ENDS column to the whole table; models without a deprecation
  // then get an empty cell there.
  const bool withDeprecation = std::ranges::any_of(
      list.items, [](const Model &model) { return model.deprecation.has_value(); });
  std::vector<std::string> headers = {"NAME",   "SOURCE",  "MODE", "CONTEXT",     "TOOLS",
                                      "IN>OUT", "RUNTIME", "BASE", "PRICE (EUR)", "SIZE"};
  if (withDeprecation) headers.emplace_back("ENDS (SUCCESSOR)");
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const Model &model : list.items)
    rows.push_back(catalogueRow(model, withDeprecation));
  VANTOR_TRY(renderTable(run.out, headers, rows, -1));
  // The first item's price source stands for the whole list, so an empty list prints none. It goes
  // to the error stream to keep `out` to the table itself, and through terminalSafe because the
  // text comes from the server.
  if (!list.items.empty() && !list.items.front().priceSource.empty())
    fmt::print(run.err, "Preisquelle: {}\n", text::terminalSafe(list.items.front().priceSource));
  return {};
}

// An unknown size (0 or less) shows as "-" rather than "0 B", and a revision longer than 12
// characters is cut to its first 12.
TableRow ownModelRow(const RegisteredModel &model) {
  return {model.name,
          model.phase,
          model.mode,
          orDash(model.format),
          model.sizeBytes > 0 ? humanSize(model.sizeBytes) : "-",
          model.revision.empty() ? "-" : model.revision.substr(0, kShortRevision),
          orDash(model.origin),
          model.ref};
}

Status listOwnModels(const RootOptions &options, const client::Client &client,
                     cmdline::CommandRun &run) {
  apitypes::RegisteredModelList list;
  VANTOR_TRY_ASSIGN(list.items, client.ListOwnModels(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const RegisteredModel &model : list.items)
    rows.push_back(ownModelRow(model));
  return renderTable(
      run.out, {"NAME", "PHASE", "MODE", "FORMAT", "SIZE", "REVISION", "ORIGIN", "REF"}, rows, -1);
}

Status runList(const RootOptions &options, bool own, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  if (own) return listOwnModels(options, *client, run);
  return listCatalogue(options, *client, run);
}

Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const RegisteredModel model, client->GetOwnModel(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, model));
  if (printed) return {};
  return writeText(run.out, modelText(model));
}

Status runDelete(const RootOptions &options, cmdline::CommandRun &run) {
  const std::string &name = run.args[0];
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY(client->DeleteOwnModel(cmdContext(run), name));
  return writeText(run.out, fmt::format("model {} deleted\n", name));
}

// Reason and message are added as a pair, for example "Failed (denied: no write access)"; with an
// empty reason the state stands alone.
std::string publicationLine(const apitypes::PublishResult &publication) {
  std::string state = publication.state;
  if (!publication.reason.empty())
    state += fmt::format(" ({}: {})", publication.reason, publication.message);
  return fmt::format("copy:      {}:{}  {}\n", publication.store, publication.path, state);
}

// What the wait reports: the phase, with the bytes so far while importing.
std::string waitStatus(const RegisteredModel &model) {
  // The total must be known: with a size of 0 the status stays plain "Importing". A changed byte
  // count makes a new status text, so waitModel prints a fresh line as the import advances.
  if (model.phase == "Importing" && model.sizeBytes > 0)
    return fmt::format("Importing {} / {}", humanSize(model.importedBytes),
                       humanSize(model.sizeBytes));
  return model.phase;
}

} // namespace

// The test for multiples of 1024 comes before the one for thousands: 131072 gives "128k" (131072 /
// 1024), while 200000 is no such multiple and gives "200k". 512 falls through to the plain number.
std::string formatContext(std::int64_t tokens) {
  if (tokens <= 0) return "-";
  if (tokens % 1024 == 0) return fmt::format("{}k", tokens / 1024);
  if (tokens < 1000) return std::to_string(tokens);
  return fmt::format("{:.0f}k", static_cast<double>(tokens) / 1000);
}

std::string formatModalities(const std::optional<apitypes::ModelModalities> &modalities) {
  if (!modalities) return "-";
  return text::join(modalities->input, ",") + ">" + text::join(modalities->output, ",");
}

// The first non-zero price wins, in the order tokens, seconds, characters, images, queries, so a
// model with several kinds shows one of them. A record whose prices are all zero reads "-", like a
// missing one.
std::string formatPrice(const std::optional<apitypes::ModelPricing> &pricing) {
  if (!pricing) return "-";
  const apitypes::ModelPricing &p = *pricing;
  if (p.inputPer1MTokensEUR != 0 || p.outputPer1MTokensEUR != 0)
    return fmt::format("{:.2f} in / {:.2f} out per 1M tok", p.inputPer1MTokensEUR,
                       p.outputPer1MTokensEUR);
  // Scaled from seconds to minutes: 0.0001 EUR per second prints "0.0060 per min audio".
  if (p.perSecondEUR != 0) return fmt::format("{:.4f} per min audio", 60 * p.perSecondEUR);
  if (p.perCharacterEUR != 0)
    return fmt::format("{:.2f} per 1M chars", 1'000'000 * p.perCharacterEUR);
  if (p.perImageEUR != 0) return fmt::format("{:.3f} per image", p.perImageEUR);
  if (p.perQueryEUR != 0) return fmt::format("{:.4f} per query", p.perQueryEUR);
  return "-";
}

std::string humanSize(std::int64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  constexpr std::string_view kUnits = "KMGTPE";
  std::int64_t divisor = 1024;
  std::size_t unit = 0;
  // `n` counts whole units, and divisor and unit advance together. For 3221225472 bytes n goes
  // 3145728, 3072, 3: two steps, so the divisor is 1024^3, the letter G and the text "3.0 GiB".
  // The bound on `unit` keeps the index inside kUnits.
  for (std::int64_t n = bytes / 1024; n >= 1024 && unit + 1 < kUnits.size(); n /= 1024) {
    divisor *= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}iB", static_cast<double>(bytes) / static_cast<double>(divisor),
                     kUnits[unit]);
}

// A ready placement reads "placement (Ready)", a ready public model just "public"; an empty phase
// adds nothing to either.
std::string catalogueSource(const Model &model) {
  std::string source =
      (model.source == "placement" || model.source == "adapter") ? model.source : model.visibility;
  if (!model.phase.empty() && !(source == "public" && model.phase == "Ready"))
    source += " (" + model.phase + ")";
  return source;
}

// A deprecation without a date shows "?", so "? (m2)" means that the successor m2 is known but the
// end is not stated.
std::string deprecationCell(const Model &model) {
  if (!model.deprecation) return "";
  std::string cell = model.deprecation->at.empty() ? "?" : model.deprecation->at;
  if (!model.deprecation->successor.empty()) cell += " (" + model.deprecation->successor + ")";
  return cell;
}

// Optional facts are left out when empty, so the number of lines varies. Labels are padded by hand
// to eleven characters; a new one, here or in publicationLine, needs the same width to stay
// aligned.
std::string modelText(const RegisteredModel &model) {
  std::string out =
      fmt::format("model:     {} ({}, {})\n", model.name, model.mode, orDash(model.visibility));
  out += fmt::format("ref:       {}\n", model.ref);
  out += fmt::format("phase:     {}\n", model.phase);
  if (!model.message.empty()) out += fmt::format("message:   {}\n", model.message);
  if (!model.origin.empty()) out += fmt::format("origin:    {}\n", model.origin);
  if (!model.store.empty()) out += fmt::format("store:     {}:{}\n", model.store, model.path);
  if (!model.revision.empty()) {
    // The requested revision appears when it differs from the pinned one: requested "main", pinned
    // "84ab" prints "84ab (asked: main)".
    const bool asked =
        !model.requestedRevision.empty() && model.requestedRevision != model.revision;
    out += fmt::format("revision:  {}{}\n", model.revision,
                       asked ? " (asked: " + model.requestedRevision + ")" : "");
  }
  if (!model.format.empty())
    out += fmt::format("format:    {}, {} files, {}\n", model.format, model.fileCount,
                       humanSize(model.sizeBytes));
  if (!model.flavors.empty())
    out += fmt::format("fits:      {}\n", text::join(model.flavors, ", "));
  for (const std::string &warning : model.warnings)
    out += fmt::format("warning:   {}\n", warning);
  // An unset flag means the server did not say; an explicit false is what gives the warning.
  if (model.originAvailable && !*model.originAvailable)
    out += fmt::format("warning:   {}\n", model.originMessage);
  for (const apitypes::PublishResult &publication : model.publications)
    out += publicationLine(publication);
  for (const apitypes::ModelRevisionInfo &revision : model.revisions)
    out += fmt::format("rev:       {}  {}  {}\n", revision.revision, humanSize(revision.sizeBytes),
                       revision.cached ? "cached" : "not cached");
  return out;
}

Duration modelPollInterval() {
  return pollInterval(kModelPollInterval);
}

// A Failed model counts as a finished wait and comes back as a normal result, so the caller has to
// check the phase, as runOrder does. An error means that the polling or a request failed.
Result<RegisteredModel> waitModel(const client::Client &client, const Context &ctx,
                                  const std::string &name, std::ostream &progress) {
  std::string shown;
  RegisteredModel model;
  VANTOR_TRY(pollUntil(ctx, modelPollInterval(), [&]() -> Result<bool> {
    // Assigns the outer `model`, so the record that ended the wait is the one returned.
    VANTOR_TRY_ASSIGN(model, client.GetOwnModel(ctx, name));
    const std::string status = waitStatus(model);
    if (status != shown) {
      fmt::print(progress, "{}: {}\n", name, status);
      progress.flush();
      shown = status;
    }
    return model.phase == "Ready" || model.phase == "Failed";
  }));
  return model;
}

std::unique_ptr<cmdline::Command> newModelListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp =
      "List models: public catalog + your own placements/adapters (--own: your registered models)";
  command->validateArgs = cmdline::args::none();
  // Shared between the flag set, which writes through the raw pointer, and the run lambda, which
  // reads the value when the command runs.
  auto own = std::make_shared<bool>(false);
  command->flags().addBool(own.get(), "own", "", false,
                           "your registered models (import/register) instead of the catalog");
  command->run = [&options, own](cmdline::CommandRun &run) { return runList(options, *own, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newModelShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show NAME";
  command->shortHelp = "Show one of your registered models";
  command->validateArgs = requireOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newModelDeleteCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "delete NAME";
  command->shortHelp = "Delete one of your models (refused while a placement uses it)";
  command->validateArgs = requireOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runDelete(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newModelCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "model";
  group->aliases = {"models"};
  group->shortHelp = "Browse the model catalog; import and register your own models (QLN-0163)";
  group->add(newModelListCommand(options));
  group->add(newModelImportCommand(options));
  group->add(newModelRegisterCommand(options));
  group->add(newModelShowCommand(options));
  group->add(newModelDeleteCommand(options));
  group->add(newModelCopyCommand(options));
  return group;
}

} // namespace vantor::cli
