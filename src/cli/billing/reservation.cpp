/*
 * Builds the commands that book, list, show and end rooms, and prints what the service answers.
 * Create and delete check their flags first and only then ask the root options for a client, so a
 * bad flag combination ends the command without a request. Create and show hand their reply to
 * roomText, which runs through printRoom and printStatus; the list makes one table row per room in
 * roomRow instead. The create and delete callbacks hold the root options by reference, so these
 * must outlive the commands.
 */
#include "cli/billing/reservation.h"

#include "base/text.h"
#include "base/timefmt.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/table.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <sstream>

namespace vantor::cli {

namespace {

using apitypes::Reservation;
using apitypes::ReservationStatus;

const char *kReservationLong =
    R"(A room is a reservation of whole cards: a whole-card flavor such as r9700-2
(vantor flavor list). It costs the card rate from Reserved on, used or not.

Inside a room you size your placements and training jobs freely, for example

  vantor placement create ... --reservation NAME --gpu-memory 20
      --gpu-compute 30

or take a flavor as a preset for the size. Outside a room only the catalogue flavors
exist.)";

const char *kCreateExample =
    R"(  # cards, budget and price of the room - books nothing
  vantor reservation create ft-week --flavor r9700-2 --dry-run

  # book the room for a window
  vantor reservation create ft-week --flavor r9700-2 \
      --from 2026-11-02T08:00:00Z --until 2026-11-06T18:00:00Z)";

// "0=gpu-0, 1" ("-" for none).
std::string cardsText(const std::vector<apitypes::RoomCard> &cards) {
  if (cards.empty()) return "-";
  std::vector<std::string> parts;
  parts.reserve(cards.size());
  for (const auto &card : cards) {
    // A card without a device name shows its bare index, with no dangling "=" behind it.
    parts.push_back(card.device.empty() ? std::to_string(card.index)
                                        : fmt::format("{}={}", card.index, card.device));
  }
  return text::join(parts, ", ");
}

// "[0 1]"
std::string cardIndexes(const std::vector<std::int32_t> &cards) {
  return fmt::format("[{}]", fmt::join(cards, " "));
}

// The card list matters only for an admitted payload, the message only for a refused one. With
// memory 20, share 30 and cards 0 and 1 the line ends in "20 GiB  30%  admitted on card(s) [0 1]".
void printPayload(std::ostream &out, const apitypes::RoomPayload &payload) {
  const std::string placement = payload.admitted
                                    ? "admitted on card(s) " + cardIndexes(payload.cards)
                                    : "refused: " + payload.message;
  fmt::print(out, "  {}/{}  {} GiB  {}%  {}\n", payload.kind, payload.name, payload.memoryGiB,
             payload.computeShare, placement);
}

// The phase and cards lines appear for every status; the price, budget and payload lines drop out
// when their data is absent.
void printStatus(std::ostream &out, const ReservationStatus &status) {
  fmt::print(out, "phase:    {}", orDash(status.phase));
  if (!status.message.empty()) fmt::print(out, " ({})", status.message);
  out << '\n';
  // Prices arrive as text and are printed as they come, with no rounding. The cost so far is part
  // of the price line, so it shows only next to an hourly price.
  if (!status.eurPerHour.empty()) {
    fmt::print(out, "price:    {} EUR/h", status.eurPerHour);
    if (!status.costSoFarEUR.empty()) fmt::print(out, ", so far {} EUR", status.costSoFarEUR);
    out << '\n';
  }
  fmt::print(out, "cards:    {}\n", cardsText(status.cards));
  // Each pair is free first, then total: 12 free of 64 reads "12/64".
  if (const auto &budget = status.budget) {
    fmt::print(out, "budget:   GPU {}/{} GiB free, compute {}/{}, CPU {}/{}, memory {}/{}\n",
               budget->gpuMemoryGiB.free, budget->gpuMemoryGiB.total, budget->computeShare.free,
               budget->computeShare.total, budget->cpu.free, budget->cpu.total, budget->memory.free,
               budget->memory.total);
  }
  for (const auto &payload : status.payloads)
    printPayload(out, payload);
}

// Adapts printRoom to the record-to-text form that create and show pass on, so both print a room
// the same way.
std::string roomText(const Reservation &room) {
  std::ostringstream text;
  printRoom(text, room.name, room.flavor, room.status);
  return text.str();
}

// An empty string means the flag was not given. The two times stay raw text here; parseWindow
// turns them into a schedule or an error.
struct CreateFlags {
  std::string flavor;
  std::string from;
  std::string until;
  bool dryRun = false;
};

// The window is parsed before the client is requested, so a malformed time ends the command early.
// Dry run and booking send the same room and give the same kind of reply, so one print path serves
// both.
Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  Reservation room;
  room.name = run.args.at(0);
  room.flavor = flags.flavor;
  VANTOR_TRY_ASSIGN(room.schedule, parseWindow(flags.from, flags.until));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  VANTOR_TRY_ASSIGN(const Reservation reply, flags.dryRun ? client->DryRunReservation(ctx, room)
                                                          : client->CreateReservation(ctx, room));
  return printRecordOrText(options.output, run.out, reply, roomText);
}

std::string budgetCell(const std::optional<ReservationStatus> &status) {
  if (!status || !status->budget) return "-";
  const auto &memory = status->budget->gpuMemoryGiB;
  return memory.free + "/" + memory.total;
}

// The cells must keep the order of the header list in newReservationListCommand, so a new column
// needs a change in both places.
TableRow roomRow(const Reservation &room) {
  const auto &status = room.status;
  return {room.name, room.flavor, status ? orDash(status->phase) : "-", budgetCell(status),
          status ? orDash(status->eurPerHour) : "-"};
}

struct DeleteFlags {
  bool force = false;
  bool yes = false;
};

// Forcing releases running orders, so it needs a second flag, checked before a client exists:
// --force alone ends here with nothing deleted. A plain delete needs no confirmation, and --yes
// without --force changes nothing.
Status runDelete(const RootOptions &options, const DeleteFlags &flags, cmdline::CommandRun &run) {
  if (flags.force && !flags.yes) {
    return fail("--force releases every placement and training job in the room - confirm with "
                "--yes");
  }
  const std::string &name = run.args[0];
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  // A refusal returns from here, so the message below is written only after the deletion
  // succeeded.
  VANTOR_TRY(client->DeleteReservation(cmdContext(run), name, flags.force));
  return writeText(
      run.out, fmt::format("reservation {} ended - the cards are released, billing stops\n", name));
}

// One end of the window; the parser's error is kept as the cause.
Result<Timestamp> windowTime(std::string_view flag, std::string_view value) {
  auto parsed = parseRFC3339(value);
  // The flag name goes in front of the parser's text, so the user sees which end of the window is
  // wrong.
  if (!parsed)
    return fail(Error::wrap(fmt::format("{}: {}", flag, parsed.error()), parsed.error()));
  return *parsed;
}

} // namespace

Result<std::optional<apitypes::Schedule>> parseWindow(std::string_view from,
                                                      std::string_view until) {
  if (from.empty() && until.empty()) return std::nullopt;
  // Both-empty has already returned, so this test is true when exactly one end is missing, such as
  // --from without --until.
  if (from.empty() || until.empty())
    return fail("--from and --until go together (omit both for a standing room)");
  apitypes::Schedule schedule;
  VANTOR_TRY_ASSIGN(schedule.startTime, windowTime("--from", from));
  VANTOR_TRY_ASSIGN(schedule.endTime, windowTime("--until", until));
  return schedule;
}

void printRoom(std::ostream &out, const std::string &name, const std::string &flavor,
               const std::optional<ReservationStatus> &status) {
  fmt::print(out, "name:     {}\nflavor:   {}\n", name, flavor);
  if (status) printStatus(out, *status);
}

std::unique_ptr<cmdline::Command> newReservationCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create NAME";
  command->shortHelp = "Book a room (whole-card flavor)";
  command->example = kCreateExample;
  command->validateArgs = cmdline::args::exactly(1);
  // The flag set gets raw pointers into this struct, which must stay valid after this function
  // returns. The run callback holds a copy of the shared pointer and so keeps the struct alive.
  auto flags = std::make_shared<CreateFlags>();
  auto &set = command->flags();
  set.addString(&flags->flavor, "flavor", "", "",
                "whole-card flavor, e.g. r9700-2 (vantor flavor list)")
      .required = true;
  set.addString(&flags->from, "from", "", "", "window start (RFC 3339); omit for a standing room");
  set.addString(&flags->until, "until", "", "", "window end (RFC 3339)");
  set.addBool(&flags->dryRun, "dry-run", "", false, "show cards, budget and price - books nothing");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCreate(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newReservationListCommand(RootOptions &options) {
  return unpagedResourceListCommand<Reservation>(
      options, "List your rooms", &client::Client::ListReservations,
      {{"NAME", "FLAVOR", "PHASE", "GPU GIB FREE", "EUR/H"}, roomRow});
}

std::unique_ptr<cmdline::Command> newReservationShowCommand(RootOptions &options) {
  return resourceShowCommand(options,
                             {.use = "show NAME",
                              .aliases = {"get"},
                              .shortHelp = "Phase, cards, budget, payloads and cost so far",
                              .validateArgs = cmdline::args::exactly(1)},
                             &client::Client::GetReservation, roomText);
}

std::unique_ptr<cmdline::Command> newReservationDeleteCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "delete NAME";
  command->shortHelp = "End a room (refused while orders run in it; --force releases them)";
  command->validateArgs = cmdline::args::exactly(1);
  // Shared with the callback for the same reason as in the create command: the flag pointers must
  // outlive this function.
  auto flags = std::make_shared<DeleteFlags>();
  command->flags().addBool(&flags->force, "force", "", false,
                           "end the room although orders run in it (they are released)");
  command->flags().addBool(&flags->yes, "yes", "", false, "confirm --force");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runDelete(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newReservationCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "reservation";
  group->aliases = {"reservations", "room"};
  group->shortHelp =
      "Rooms: whole cards you book and divide freely among your placements and training jobs";
  group->longHelp = kReservationLong;
  group->add(newReservationCreateCommand(options));
  group->add(newReservationListCommand(options));
  group->add(newReservationShowCommand(options));
  group->add(newReservationDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
