/*
 * Builds the describe command, which looks up the live state of a stack's objects and prints it.
 * runDescribe loads the stack file, fetches the flavor prices and calls describe, which hands the
 * objects to forEachKind and has probe fill one preallocated row per object. The rows then go out
 * through printStructured or, if that printed nothing, as the table from describeText. A missing
 * object is a row like the others, while a failing read, apart from the price list and unserved
 * secrets, ends the command with its error.
 */
#include "cli/stack/describe.h"

#include "apitypes/capacity.h"
#include "base/tabwriter.h"
#include "base/text.h"
#include "cli/kit/output.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace vantor::cli {

namespace {

const char *kDescribeLong = R"(Shows the objects a stack file names as one group: phase, where a
placement is called (gateway URL and model) or an adapter's alias, and
the hourly price of the capacity a placement holds (flavor price x
replicas). Objects not created yet show as absent.)";

// The price comes from the placement's own fields, so it is filled in even when there is no status
// yet. A flavor price of 2.50 with 3 replicas gives 7.50; 0 replicas count as one and give 2.50.
// An unknown flavor or a price of 0 leaves eurPerHour unset, which the table shows as "-".
void describePlacement(StackEntry &entry, const apitypes::Placement &placement,
                       const std::string &stackName, const std::map<std::string, double> &prices) {
  if (placement.status) {
    entry.phase = placement.status->phase;
    entry.message = placement.status->message;
    if (!placement.status->gatewayURL.empty())
      entry.endpoint =
          fmt::format("{} model={}", placement.status->gatewayURL,
                      placement.servedName.empty() ? placement.name : placement.servedName);
  }
  const auto price = prices.find(placement.flavor);
  if (price != prices.end() && price->second > 0)
    entry.eurPerHour = price->second * std::max(placement.replicas, 1);
  const auto label = placement.labels.find("stack");
  const std::string labelValue = label == placement.labels.end() ? "" : label->second;
  // A missing label reads as the empty string and is flagged too. The server's message is kept
  // behind the note, so this has to run after the status was copied.
  if (labelValue != stackName)
    entry.message = fmt::format("not in this stack (label stack={}) {}", text::quote(labelValue),
                                entry.message);
}

// Fills the entry from the object's live state; false when the object does not exist.
Result<bool> probe(const StackRun &run, const Context &ctx, StackEntry &entry,
                   const std::map<std::string, double> &prices) {
  const client::Client &c = *run.c;
  if (entry.kind == "secret") {
    auto exists = run.secrets->exists(ctx, entry.name);
    // Unserved secrets do not fail the whole command: returning true keeps the row as "unknown",
    // where false would make describe report it as absent.
    if (!exists && errors::is(exists.error(), secretsNotServedError())) {
      entry.phase = "unknown";
      entry.message = exists.error().message();
      return true;
    }
    VANTOR_TRY(exists);
    // Set before the answer is known; when the secret does not exist, describe resets the row and
    // this phase goes with it.
    entry.phase = "Present";
    return *exists;
  }
  if (entry.kind == "credential") {
    VANTOR_TRY_ASSIGN(const auto credential, readIfExists(c.GetCredential(ctx, entry.name)));
    if (!credential) return false;
    entry.phase = credential->phase;
    entry.message = credential->message;
    return true;
  }
  if (entry.kind == "modelStore") {
    VANTOR_TRY_ASSIGN(const auto store, readIfExists(c.GetModelStore(ctx, entry.name)));
    if (!store) return false;
    entry.phase = store->phase;
    entry.message = store->message;
    return true;
  }
  if (entry.kind == "placement") {
    VANTOR_TRY_ASSIGN(const auto placement, readIfExists(c.GetPlacement(ctx, entry.name)));
    if (!placement) return false;
    describePlacement(entry, *placement, run.st.name, prices);
    return true;
  }
  if (entry.kind == "adapter") {
    VANTOR_TRY_ASSIGN(const auto adapter, readIfExists(c.GetAdapter(ctx, entry.name)));
    if (!adapter) return false;
    // Without a status the phase stays empty, and describe turns it into "-".
    if (adapter->status) {
      entry.phase = adapter->status->phase;
      entry.endpoint = adapter->status->alias;
      entry.message = adapter->status->message;
    }
    return true;
  }
  // Whatever kind was not matched above is read as an agent, so a new kind needs its own branch
  // before this point.
  VANTOR_TRY_ASSIGN(const auto agent, readIfExists(c.GetAgent(ctx, entry.name)));
  if (!agent) return false;
  if (agent->status) {
    entry.phase = agent->status->phase;
    entry.message = agent->status->message;
  }
  return true;
}

// Flavor prices by name; none when the catalogue cannot be read.
std::map<std::string, double> flavorPrices(const StackRun &run, const Context &ctx) {
  std::map<std::string, double> prices;
  if (run.st.placements.empty()) return prices;
  auto flavors = run.c->ListFlavors(ctx);
  // A failed listing costs only the price column; the objects are still described.
  if (!flavors) return prices;
  for (const apitypes::Flavor &flavor : flavors->items)
    prices[flavor.name] = flavor.eurPerHour;
  return prices;
}

Status runDescribe(const RootOptions &options, const StackFileFlags &flags,
                   cmdline::CommandRun &cmd) {
  VANTOR_TRY_ASSIGN(const StackRun run, newStackRun(options, flags.file, flags.envFile));
  const Context ctx = cmdContext(cmd);
  VANTOR_TRY_ASSIGN(const std::vector<StackEntry> entries,
                    describe(run, ctx, flavorPrices(run, ctx)));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, cmd.out, entries));
  if (printed) return {};
  return writeText(cmd.out, describeText(run.st.name, entries));
}

} // namespace

Result<std::vector<StackEntry>> describe(const StackRun &run, const Context &ctx,
                                         const std::map<std::string, double> &prices) {
  // forEachKind must pass references into this vector and not copies, because the row index is
  // computed from the object's address: the third object lies 2 past data(), so it fills
  // entries[2]. Neither vector may grow while the tasks run.
  std::vector<StackObject> objects = run.objects();
  // Row i belongs to objects[i]; each task writes only its own row.
  std::vector<StackEntry> entries(objects.size());
  VANTOR_TRY(forEachKind(objects, stackKinds(), [&](StackObject &object) -> Status {
    StackEntry &entry = entries[static_cast<std::size_t>(&object - objects.data())];
    entry.kind = object.kind;
    entry.name = object.name;
    VANTOR_TRY_ASSIGN(const bool exists, probe(run, ctx, entry, prices));
    if (!exists) {
      // Starts the row afresh, since probe may have written to it before it found the object
      // missing.
      entry = StackEntry();
      entry.kind = object.kind;
      entry.name = object.name;
      entry.phase = "absent";
    }
    if (entry.phase.empty()) entry.phase = "-";
    return {};
  }));
  return entries;
}

// The total stays unset until a priced row is met, so a stack without prices gets no closing line.
// Rows of 2.50 and 7.50 end in "capacity together: 10.00 EUR/h"; the sum adds the unrounded
// values.
std::string describeText(const std::string &stackName, const std::vector<StackEntry> &entries) {
  TabWriter table(0, 4, 2, ' ');
  table.write("OBJECT\tPHASE\tENDPOINT\tEUR/H\tMESSAGE\n");
  std::optional<double> total;
  for (const StackEntry &entry : entries) {
    table.write(fmt::format("{}/{}\t{}\t{}\t{}\t{}\n", entry.kind, entry.name, entry.phase,
                            entry.endpoint.empty() ? "-" : entry.endpoint,
                            entry.eurPerHour ? fmt::format("{:.2f}", *entry.eurPerHour) : "-",
                            entry.message));
    if (entry.eurPerHour) total = total.value_or(0) + *entry.eurPerHour;
  }
  std::string out = "stack " + stackName + "\n" + table.flush();
  if (total) out += fmt::format("capacity together: {:.2f} EUR/h\n", *total);
  return out;
}

std::unique_ptr<cmdline::Command> newDescribeCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "describe -f STACK.yaml";
  command->shortHelp = "Show every object of a stack file: phase, endpoint, price";
  command->longHelp = kDescribeLong;
  command->validateArgs = cmdline::args::none();
  // Shared with the run callback, which outlives this function and reads the values that parsing
  // stored in this same object. The root options are captured by reference and must outlive the
  // command.
  auto flags = std::make_shared<StackFileFlags>();
  addStackFileFlags(*command, *flags);
  command->run = [&options, flags](cmdline::CommandRun &cmd) {
    return runDescribe(options, *flags, cmd);
  };
  return command;
}

} // namespace vantor::cli
