/*
 * Lists GPU unit classes and looks up bookable windows for a number of units of one class. Both
 * subcommands work alike: obtain a client from the root options, make one call, then pass the
 * reply to shared printing code. The listing tries structured output first and builds its table if
 * nothing was printed; the window lookup leaves the output to printSlots. The builders capture
 * `options` by reference, so it must outlive the commands they return.
 */
#include "cli/catalog/gpuclass.h"

#include "apitypes/capacity.h"
#include "cli/catalog/flavor.h"
#include "cli/catalog/slots.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::GPUClass;

// Cells follow the header order in runList: CLASS, SUPPLY, BOOKABLE, SURPLUS, PRICE. Adding or
// moving a cell here means changing the headers there too.
TableRow classRow(const GPUClass &gpuClass) {
  return {gpuClass.name, std::to_string(gpuClass.supply), std::to_string(gpuClass.sellableFree),
          std::to_string(gpuClass.surplusFree), priceOf(gpuClass.eurPerHour)};
}

Status runList(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::GPUClassList list, client->ListGPUClasses(cmdContext(run)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const GPUClass &gpuClass : list.items)
    rows.push_back(classRow(gpuClass));
  return renderTable(run.out, {"CLASS", "SUPPLY", "BOOKABLE", "SURPLUS", "PRICE"}, rows, -1);
}

// Zero doubles as "not given": runSlots rejects it, and newGPUClassSlotsCommand registers the same
// defaults.
struct SlotFlags {
  std::int32_t units = 0;
  std::int32_t hours = 0;
  bool sameFabricDomain = false;
};

Status runSlots(const RootOptions &options, const SlotFlags &flags, cmdline::CommandRun &run) {
  // Checked before a client is made, so `--units 2` without `--hours` leaves hours at 0 and fails
  // without a request.
  if (flags.units <= 0 || flags.hours <= 0)
    return fail("--units and --hours are required (positive)");
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const apitypes::GPUSlotList slots,
                    client->GPUClassSlots(cmdContext(run), run.args[0], flags.units, flags.hours,
                                          flags.sameFabricDomain));
  // The 28 days are written out here and in the command's short help, not passed in the request,
  // so both texts must change together.
  return printSlots(options, run, slots,
                    fmt::format("no bookable window for {} x {} ({}h) in the next 28 days\n",
                                flags.units, slots.class_, flags.hours));
}

} // namespace

std::unique_ptr<cmdline::Command> newGPUClassListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List GPU classes: supply, bookable and surplus units right now";
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runList(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newGPUClassSlotsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "slots CLASS --units N --hours H";
  command->shortHelp = "Next bookable windows for N units of a class (28-day horizon)";
  command->validateArgs = requireOneArg;
  // The flag set gets raw pointers into this struct; the run lambda's copy of the shared pointer
  // keeps it alive after this function returns.
  auto flags = std::make_shared<SlotFlags>();
  auto &set = command->flags();
  set.addInt32(&flags->units, "units", "", 0, "units of the class");
  set.addInt32(&flags->hours, "hours", "", 0, "window length in hours");
  set.addBool(&flags->sameFabricDomain, "same-fabric-domain", "", false,
              "require one fabric domain");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runSlots(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newGPUClassCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "gpu-class";
  group->aliases = {"gpu-classes", "gpuclass"};
  group->shortHelp =
      "Ledger view: GPU unit classes and their availability (order by flavor: vantor flavor list)";
  group->add(newGPUClassListCommand(options));
  group->add(newGPUClassSlotsCommand(options));
  return group;
}

} // namespace vantor::cli
