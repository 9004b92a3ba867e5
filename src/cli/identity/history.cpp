/*
 * Asks the server for the change history and prints it as a table, or in a structured format when
 * one is chosen. runHistory turns the flags and the optional name into a query, and sinceTime
 * resolves --since against the current clock. Nothing is filtered or sorted here: the events are
 * printed in the order the reply has them, one historyRow each, with cells made by wallClockText,
 * historyWhat and historyWho. The domain commands use wallClockText as well, so its fixed layout
 * matters beyond this table.
 */
#include "cli/identity/history.h"

#include "apitypes/json_codec.h"
#include "base/duration.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace vantor::cli {

namespace {

using apitypes::HistoryEvent;
using apitypes::HistoryList;

const char *kHistoryLong =
    R"(Lists the changes to your orders, newest first: ordered, changed,
deleted through this API (with your account and address), the platform's
state changes (Ready, Displaced, Failed ...) and changes that did not
come through the API (shown as "cluster").

  vantor history my-qwen
  vantor history --kind TrainingRun --since 7d

Kept 13 months.)";

// The cut is the limit less the three dots, so a shortened diff is again 60 bytes long. A diff of
// 60 bytes is shown whole; one of 61 keeps its first 57. Change the two together.
constexpr std::size_t kWhatDiffLimit = 60;
constexpr std::size_t kWhatDiffCut = 57;

// An empty string or zero stands for a flag that was not given. Kind and limit go into the query
// as they are; only since is converted first.
struct HistoryFlags {
  std::string kind;
  std::string since;
  std::int64_t limit = 0;
};

// "7d" -> 7; an error for anything but a whole number of days that a duration can hold.
Result<std::int64_t> wholeDays(std::string_view text) {
  // Drops the last byte unseen: sinceTime calls this only for text that ends in "d".
  const std::string_view digits = text.substr(0, text.size() - 1);
  std::int64_t days = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), days);
  // from_chars accepts a leading minus sign, so without this scan "-7d" would give -7 and a start
  // in the future. "7.5d" and a bare "d" fail here as well, while a number too large for 64 bits
  // is caught through `error`.
  const bool allDigits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!allDigits || error != std::errc() || end != digits.data() + digits.size()) {
    return failf("{} is not a whole number of days", text::quote(text));
  }
  // With a 64-bit count of nanoseconds this is 9223372036854775807 / 86400000000000 = 106751 days.
  // "106752d" is refused, because turning it into nanoseconds in sinceTime would overflow.
  constexpr std::int64_t kMaxDays = std::numeric_limits<Duration::rep>::max() /
                                    std::chrono::nanoseconds(std::chrono::hours(24)).count();
  if (days > kMaxDays) return failf("{} is too far back", text::quote(text));
  return days;
}

// The diff's JSON text as the server wrote it (written compactly when that text is unknown), on
// one line: every run of white space one blank.
std::string diffText(const HistoryEvent &event) {
  // The replace handler matters when the diff has to be serialised: the default one throws on text
  // that is not valid UTF-8.
  const std::string written =
      !event.diffText.empty()
          ? event.diffText
          : event.diff.dump(-1, ' ', false, apitypes::Json::error_handler_t::replace);
  // Line breaks in the JSON would tear the table row apart. Blanks inside quoted strings are
  // folded too, so the cell is meant for reading, not for parsing.
  return text::join(text::fields(written), " ");
}

TableRow historyRow(const HistoryEvent &event) {
  return {wallClockText(inLocal(event.at.time)), event.kind + "/" + event.name, historyWhat(event),
          historyWho(event)};
}

Status runHistory(const RootOptions &options, const HistoryFlags &flags, cmdline::CommandRun &run) {
  apitypes::HistoryQuery query;
  query.kind = flags.kind;
  if (!run.args.empty()) query.object = run.args[0];
  if (!flags.since.empty()) {
    const auto now =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    auto since = sinceTime(flags.since, now);
    if (!since) {
      return fail(Error::wrap(
          fmt::format("--since: {} (RFC 3339 or a duration like 7d, 12h)", since.error()),
          since.error()));
    }
    // Without --since the field stays unset and the start of the period is left to the server.
    query.since = *since;
  }
  query.limit = flags.limit;
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const HistoryList list, client->History(cmdContext(run), query));
  // The structured form comes before the check for an empty list, so a script gets a document even
  // when there are no events, not the sentence below.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  if (list.items.empty()) {
    // Uses the start reported in the reply, since the query may not have one.
    return writeText(run.out, fmt::format("no changes since {}\n", formatRFC3339(list.since)));
  }
  std::vector<TableRow> rows;
  rows.reserve(list.items.size());
  for (const HistoryEvent &event : list.items)
    rows.push_back(historyRow(event));
  return renderTable(run.out, {"WHEN", "ORDER", "WHAT", "WHO"}, rows, -1);
}

} // namespace

Result<Timestamp> sinceTime(std::string_view text, SysNanos now) {
  // An RFC 3339 time ends in Z or a numeric offset, so it cannot be confused with the "d" form
  // below. With `now` at 2025-03-08 10:00 UTC, "7d" gives 2025-03-01 10:00 UTC.
  if (auto exact = parseRFC3339(text)) return *exact;
  if (text::hasSuffix(text, "d")) {
    VANTOR_TRY_ASSIGN(const std::int64_t days, wholeDays(text));
    return inUTC(now - std::chrono::hours(24) * days);
  }
  VANTOR_TRY_ASSIGN(const Duration back, parseDuration(text));
  return inUTC(now - back);
}

std::string historyWhat(const HistoryEvent &event) {
  std::string what = event.verb;
  if (!event.phase.empty()) what += " -> " + event.phase;
  // Events such as a state change may have no diff; without this test a null one could be printed
  // as the word "null".
  if (!event.diff.is_null()) {
    std::string diff = diffText(event);
    if (diff.size() > kWhatDiffLimit) diff = diff.substr(0, kWhatDiffCut) + "...";
    what += " " + diff;
  }
  return what;
}

std::string historyWho(const HistoryEvent &event) {
  std::string who = event.actorKind;
  if (!event.actorSubject.empty()) who += " " + event.actorSubject;
  if (!event.actorIP.empty()) who += " from " + event.actorIP;
  return who;
}

std::string wallClockText(const Timestamp &t) {
  using namespace std::chrono;
  // Adding the offset first lets plain calendar arithmetic yield the local date: 23:30:00 UTC with
  // an offset of 3600 seconds becomes 00:30:00 on the next day. floor rounds down for times before
  // 1970 too, where a cast would round towards zero.
  const auto wall = floor<seconds>(t.time) + seconds(t.offsetSeconds);
  const auto day = floor<days>(wall);
  const year_month_day date{day};
  const hh_mm_ss clock{wall - day};
  // The zero padding keeps the text at 19 characters for four-digit years; domainState cuts it by
  // position.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::unique_ptr<cmdline::Command> newHistoryCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "history [NAME]";
  command->shortHelp = "Show who changed your orders, when, from where and how";
  command->longHelp = kHistoryLong;
  command->validateArgs = requireAtMostOneArg;
  // Shared with the run callback, because the flag set keeps only raw pointers to the fields.
  auto flags = std::make_shared<HistoryFlags>();
  auto &set = command->flags();
  set.addString(&flags->kind, "kind", "", "",
                "only this order kind (ModelPlacement, TrainingRun, Adapter, ApiKey, ...)");
  set.addString(&flags->since, "since", "", "",
                "how far back (RFC 3339 or 7d, 12h; default 30 days)");
  set.addInt64(&flags->limit, "limit", "", 0, "at most this many lines (server default 200)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runHistory(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
