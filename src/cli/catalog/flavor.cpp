/*
 * Lists the GPU flavors with price and availability, and looks up the next bookable windows for
 * one of them. The list turns each flavor into a row through small cell helpers, each of which
 * decides how a missing value reads. The slot lookup checks its hours locally, asks the server and
 * leaves the printing to printSlots.
 */
#include "cli/catalog/flavor.h"

#include "cli/catalog/slots.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Flavor;

// Eight cells in the order of the eight headers in runList; a column added to one must be added to
// the other at the same place.
TableRow flavorRow(const Flavor &flavor) {
  return {flavor.name,
          flavor.gpuClass,
          gpusOf(flavor),
          fmt::format("{} GiB", flavor.memoryGiB),
          fmt::format("{}%", flavor.computeShare),
          priceOf(flavor.eurPerHour),
          availableOf(flavor.available),
          visibilityOf(flavor.visibility)};
}

Status runList(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::FlavorList list, client->ListFlavors(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const Flavor &flavor : list.items)
    rows.push_back(flavorRow(flavor));
  return renderTable(
      run.out,
      {"FLAVOR", "CLASS", "CARDS", "MEMORY", "COMPUTE", "PRICE", "AVAILABLE", "VISIBILITY"}, rows,
      -1);
}

// Zero hours doubles as "not given", as it is also the default registered for --hours.
struct SlotFlags {
  std::int32_t hours = 0;
  bool sameFabricDomain = false;
};

Status runSlots(const RootOptions &options, const SlotFlags &flags, cmdline::CommandRun &run) {
  // Rejects a missing, zero or negative --hours before a client is requested, so the server is
  // only asked about positive lengths.
  if (flags.hours <= 0) return fail("--hours is required (positive)");
  const std::string &flavor = run.args[0];
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(
      const apitypes::GPUSlotList slots,
      client->FlavorSlots(cmdContext(run), flavor, flags.hours, flags.sameFabricDomain));
  // For flavor "a" and 24 hours the text reads "no bookable window for a (24h) in the next 28
  // days". The 28 is fixed wording here and in the help of newFlavorSlotsCommand, not taken from
  // the reply.
  return printSlots(
      options, run, slots,
      fmt::format("no bookable window for {} ({}h) in the next 28 days\n", flavor, flags.hours));
}

} // namespace

// The descriptive text wins when there is one; otherwise the plain card count stands in, so 2
// cards print as "2".
std::string gpusOf(const Flavor &flavor) {
  return flavor.gpus.empty() ? std::to_string(flavor.cardCount) : flavor.gpus;
}

// Zero or negative means no price and gives "-"; 2.5 prints as "2.50 EUR/h".
std::string priceOf(double eurPerHour) {
  return eurPerHour > 0 ? fmt::format("{:.2f} EUR/h", eurPerHour) : "-";
}

std::string availableOf(const std::optional<bool> &available) {
  // Tests whether a value is present, not whether it is true: unknown gives "?", while a known
  // false falls through to "no".
  if (!available) return "?";
  return *available ? "yes" : "no";
}

std::string visibilityOf(const std::string &visibility) {
  return visibility.empty() ? "public" : visibility;
}

std::unique_ptr<cmdline::Command> newFlavorListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp =
      "List the flavors you can order: cards, memory, compute share, EUR/h, bookable now";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runList(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newFlavorSlotsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "slots FLAVOR --hours H";
  command->shortHelp = "Next bookable windows for a flavor (28-day horizon)";
  command->validateArgs = requireOneArg;
  // Owned jointly with the run handler, because the parser fills the two fields through raw
  // pointers after this function has returned.
  auto flags = std::make_shared<SlotFlags>();
  command->flags().addInt32(&flags->hours, "hours", "", 0, "window length in hours");
  command->flags().addBool(&flags->sameFabricDomain, "same-fabric-domain", "", false,
                           "require one fabric domain (multi-card flavors)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runSlots(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newFlavorCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "flavor";
  group->aliases = {"flavors"};
  group->shortHelp = "Browse bookable GPU flavors (capacity products) with price and availability";
  group->add(newFlavorListCommand(options));
  group->add(newFlavorSlotsCommand(options));
  return group;
}

} // namespace vantor::cli
