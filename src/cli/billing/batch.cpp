/*
 * Builds the "batch" command group and does the work behind list, show, summary and cancel. The
 * first three take a client from the shared root options, fetch one result and print it either in
 * the structured output format or as text made by the helpers here. Cancel goes another way: it
 * finds an API key and a gateway URL, checks the destination, asks for confirmation and then posts
 * to the gateway itself. Each command's flags live in a shared object that its run callback keeps
 * alive.
 */
#include "cli/billing/batch.h"

#include "apitypes/json_codec.h"
#include "apitypes/workspace.h"
#include "base/duration.h"
#include "base/error_text.h"
#include "base/tabwriter.h"
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/confirm.h"
#include "cli/kit/output.h"
#include "cli/kit/record_text.h"
#include "client/report_options.h"
#include "client/url_encoding.h"
#include "http/secret_destination.h"
#include "http/transport.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vantor::cli {

namespace {

using apitypes::Batch;
using apitypes::BatchList;
using apitypes::BatchSummary;

const char *kBatchLong =
    R"(Your OpenAI batch jobs as the batch gateway reports them, with duration and
throughput derived, and the batch cost per period from the usage ledger (the
same numbers as 'vantor usage', models ending in -batch).

Submitting stays the OpenAI API of your gateway: upload the JSONL with
/v1/files, create the job with /v1/batches.
'batch cancel' calls that gateway too, with a gateway API key.)";

const char *kCancelLong =
    R"(Cancels a batch job through the OpenAI API of your gateway
(POST /v1/batches/ID/cancel) - the same place it was created.

It needs a gateway API key (--api-key, or VANTOR_API_KEY / OPENAI_API_KEY in
the environment), not the control-plane token. The gateway URL comes from
your workspace unless --gateway-url names it.

A finished batch cannot be cancelled (the gateway answers 400).)";

// The gateway's reply is small; anything longer is cut here.
constexpr std::size_t kGatewayReplyLimit = 1 << 20;
constexpr std::chrono::seconds kGatewayTimeLimit{60};
// Both destination checks, in runCancel() and in cancelBatch(), pass this name, so they describe
// the secret in the same way.
constexpr std::string_view kGatewayKeyName = "the gateway API key";

// What the gateway answers to a cancel: the batch, of which only the status matters here.
struct CancelReply {
  std::string status;
};
VANTOR_FIELDS(CancelReply, (status, "status", kOmitEmpty))

std::string batchRow(const Batch &batch) {
  return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", batch.id, batch.status,
                     requestsText(batch.requestCounts), timeText(batch.createdAt),
                     secondsText(batch.durationSeconds), tokensText(batch.usage),
                     metadataText(batch.metadata));
}

// "completed 3, failed 1"
std::string byStatusText(const std::map<std::string, std::int64_t> &byStatus) {
  // The map iterates in key order, so the statuses come out sorted by name and the text is the
  // same on every run.
  std::vector<std::string> parts;
  parts.reserve(byStatus.size());
  for (const auto &[status, count] : byStatus)
    parts.push_back(fmt::format("{} {}", status, count));
  return text::join(parts, ", ");
}

// The command's flags are bound straight to the fields of this request, so runList() sends it
// without copying values over.
struct ListFlags {
  client::BatchListOptions request;
};

// The pattern shared with runShow() and runSummary(): fetch, offer the result to
// printStructured(), and write the readable text only when that reports it printed nothing.
Status runList(const RootOptions &options, const ListFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const BatchList list, client->ListBatches(cmdContext(run), flags.request));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, list));
  if (printed) return {};
  return writeText(run.out, batchListText(list));
}

Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  // Indexing args[0] relies on requireOneArg, which newBatchShowCommand() sets as the argument
  // check.
  VANTOR_TRY_ASSIGN(const Batch batch, client->GetBatch(cmdContext(run), run.args[0]));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, batch));
  if (printed) return {};
  return writeText(run.out, batchText(batch));
}

struct SummaryFlags {
  std::string from;
  std::string to;
};

Status runSummary(const RootOptions &options, const SummaryFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const BatchSummary summary,
                    client->BatchSummary(cmdContext(run), flags.from, flags.to));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, summary));
  if (printed) return {};
  return writeText(run.out, batchSummaryText(summary));
}

struct CancelFlags {
  bool yes = false;
  std::string apiKey;
  std::string gatewayURL;
};

// --api-key, else the first non-empty of VANTOR_API_KEY and OPENAI_API_KEY.
Result<std::string> gatewayAPIKey(const CancelFlags &flags) {
  // An empty --api-key counts as not given and falls through to the environment.
  if (!flags.apiKey.empty()) return flags.apiKey;
  for (const char *name : {"VANTOR_API_KEY", "OPENAI_API_KEY"}) {
    const char *value = std::getenv(name);
    // A variable that is set but empty is skipped, so an empty VANTOR_API_KEY still lets
    // OPENAI_API_KEY be used.
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return fail(
      "a gateway API key is needed: --api-key or VANTOR_API_KEY (vantor key list shows yours)");
}

// --gateway-url, else the gateway the workspace reports.
Result<std::string> gatewayURL(const RootOptions &options, const CancelFlags &flags,
                               const Context &ctx) {
  // With an explicit URL neither a client nor a workspace request is needed. A failure of
  // trustSelectedAuthorities() ends the command before the URL is used.
  if (!flags.gatewayURL.empty()) {
    VANTOR_TRY(options.trustSelectedAuthorities());
    return flags.gatewayURL;
  }
  // Joins two steps that can fail, creating the client and asking for the workspace, so that both
  // failures get the same message with the --gateway-url hint below.
  auto lookup = [&]() -> Result<apitypes::WorkspaceInfo> {
    VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
    return client->Workspace(ctx);
  };
  auto workspace = lookup();
  if (!workspace) {
    return fail(Error::wrap(
        fmt::format("finding your gateway: {} (or pass --gateway-url)", workspace.error()),
        workspace.error()));
  }
  // The lookup worked but gave no URL, which is a different problem for the user than a failed
  // lookup and so has its own message.
  if (workspace->gatewayURL.empty())
    return fail("your workspace reports no gateway URL yet - pass --gateway-url");
  return workspace->gatewayURL;
}

// The order matters: the key is looked up first, so a missing key ends the command before the
// workspace is asked, and the confirmation comes last, right before the request.
Status runCancel(const RootOptions &options, const CancelFlags &flags, cmdline::CommandRun &run) {
  const std::string &id = run.args[0];
  VANTOR_TRY_ASSIGN(const std::string apiKey, gatewayAPIKey(flags));
  const Context ctx = cmdContext(run);
  VANTOR_TRY_ASSIGN(const std::string gateway, gatewayURL(options, flags, ctx));
  // Refused before the question, so nobody confirms a cancel that cannot be sent.
  VANTOR_TRY(http::checkSecretDestination(gateway, kGatewayKeyName));
  VANTOR_TRY(confirmTeardown(
      flags.yes, fmt::format("cancelling batch {} stops its remaining requests", id), ctx));
  VANTOR_TRY_ASSIGN(const std::string status, cancelBatch(ctx, gateway, id, apiKey));
  // Prints the status the gateway answered with, whatever it is; it does not claim that the batch
  // has already stopped.
  return writeText(run.out, fmt::format("batch {}: {}\n", id, status));
}

} // namespace

// With 3 completed, 1 failed and 5 in total this gives "3/5 (1 failed)"; the bracket is left out
// when nothing failed.
std::string requestsText(const apitypes::BatchRequestCounts &counts) {
  std::string text = fmt::format("{}/{}", counts.completed, counts.total);
  if (counts.failed > 0) text += fmt::format(" ({} failed)", counts.failed);
  return text;
}

// Shown in UTC whatever offset the timestamp carries, so times in one table compare directly:
// 10:00+02:00 appears as 08:00. Fractions of a second are dropped.
std::string timeText(const std::optional<Timestamp> &time) {
  if (!time) return "-";
  // "2025-03-01T08:00:05Z" with the date and the clock parted by a blank.
  std::string text = formatRFC3339(inUTC(time->time));
  if (const auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text;
}

std::string secondsText(const std::optional<double> &seconds) {
  if (!seconds) return "-";
  // Rounds to the nearest whole second, halves away from zero: 2.5 becomes 3 seconds and 0.4
  // becomes 0.
  return formatDuration(std::chrono::seconds(std::llround(*seconds)));
}

std::string rateText(const std::optional<double> &rate) {
  // A missing rate shows as "-", while a real rate of zero shows as "0.00 requests/s"; the other
  // optional values here keep the same distinction.
  if (!rate) return "-";
  return fmt::format("{:.2f} requests/s", *rate);
}

std::string tokensText(const std::optional<apitypes::BatchUsage> &usage) {
  if (!usage) return "-";
  return fmt::format("{} (in {}, out {})", usage->totalTokens, usage->inputTokens,
                     usage->outputTokens);
}

std::string metadataText(const std::map<std::string, std::string> &metadata) {
  if (metadata.empty()) return "-";
  std::vector<std::string> entries;
  entries.reserve(metadata.size());
  for (const auto &[key, value] : metadata)
    entries.push_back(key + "=" + value);
  return text::join(entries, ",");
}

// The caller's order sets the priority: the first time present wins, even if a later entry is
// earlier in time.
std::optional<Timestamp> firstTime(const std::vector<std::optional<Timestamp>> &times) {
  for (const auto &time : times) {
    if (time) return time;
  }
  return std::nullopt;
}

std::string batchListText(const BatchList &list) {
  TabWriter table(0, 4, 2, ' ');
  table.write("ID\tSTATUS\tREQUESTS\tCREATED\tDURATION\tTOKENS\tMETADATA\n");
  for (const Batch &batch : list.items)
    table.write(batchRow(batch));
  std::string text = table.flush();
  // Added after the flush, so this line takes no part in the column alignment. The id it prints is
  // what --after expects for the next page.
  if (list.hasMore) text += fmt::format("more: --after {}\n", list.lastId);
  return text;
}

std::string batchText(const Batch &batch) {
  // A batch can end in four ways, each with its own time. If several are set, completion comes
  // before failure, cancellation and expiry; if none is, the "ended" line shows "-".
  const auto ended =
      firstTime({batch.completedAt, batch.failedAt, batch.cancelledAt, batch.expiredAt});
  // Labels are padded by hand to 13 characters, the width of "in progress: "; a longer label means
  // padding all the others again.
  std::string text = fmt::format("id:          {}\nstatus:      {}\nendpoint:    {}\n"
                                 "requests:    {}\n",
                                 batch.id, batch.status, orDash(batch.endpoint),
                                 requestsText(batch.requestCounts));
  text += fmt::format("created:     {}\nin progress: {}\nended:       {}\n",
                      timeText(batch.createdAt), timeText(batch.inProgressAt), timeText(ended));
  text += fmt::format("wait:        {}\nduration:    {}\nthroughput:  {}\n",
                      secondsText(batch.waitSeconds), secondsText(batch.durationSeconds),
                      rateText(batch.requestsPerSecond));
  text += fmt::format("tokens:      {}\n", tokensText(batch.usage));
  // Without a cost the note takes its place in brackets, so the line is printed in both cases.
  text += batch.costEUR ? fmt::format("cost:        {:.4f} EUR\n", *batch.costEUR)
                        : fmt::format("cost:        - ({})\n", batch.costNote);
  text += fmt::format("files:       input {}, output {}, errors {}\n", orDash(batch.inputFileId),
                      orDash(batch.outputFileId), orDash(batch.errorFileId));
  // The detail view leaves the line out when there is no metadata, whereas the list needs a "-" to
  // fill its column.
  if (!batch.metadata.empty())
    text += fmt::format("metadata:    {}\n", metadataText(batch.metadata));
  return text;
}

std::string batchSummaryText(const BatchSummary &summary) {
  std::string text = fmt::format("period:     {} .. {}\njobs:       {} ({})\nrequests:   {}\n",
                                 summary.from, summary.to, summary.jobs,
                                 byStatusText(summary.byStatus), requestsText(summary.requests));
  text += fmt::format("duration:   mean {}\nqueue wait: p50 {}, p95 {}\n",
                      secondsText(summary.meanDurationSeconds), secondsText(summary.waitP50Seconds),
                      secondsText(summary.waitP95Seconds));
  // Tokens and cost hang together: without a token total neither line is printed.
  if (summary.tokens) {
    // Tokens without a cost (the ledger has not priced them yet) show the cost as "-".
    const std::string cost =
        summary.costEUR ? fmt::format("{:.4f} EUR", *summary.costEUR) : std::string("-");
    text += fmt::format("tokens:     {}\ncost:       {} (ledger through {})\n", *summary.tokens,
                        cost, orDash(summary.ledgerThrough));
  }
  for (const std::string &note : summary.notes)
    text += fmt::format("note:       {}\n", note);
  return text;
}

// The base URL must already contain the API's version path, since only the batch part is added.
// Trailing slashes are removed to avoid doubled ones: base "gw/v1//" with id "b1" gives
// "gw/v1/batches/b1/cancel". Only the id is escaped.
std::string batchCancelURL(std::string_view gatewayURL, std::string_view id) {
  while (!gatewayURL.empty() && gatewayURL.back() == '/')
    gatewayURL.remove_suffix(1);
  return fmt::format("{}/batches/{}/cancel", gatewayURL, client::pathEscape(id));
}

Result<std::string> cancelBatch(const Context &ctx, std::string_view gatewayURL,
                                std::string_view id, std::string_view apiKey) {
  // Checked here as well as in runCancel(), because this function can be called without it and the
  // key goes into a header below.
  VANTOR_TRY(http::checkSecretDestination(gatewayURL, kGatewayKeyName));
  http::Request request;
  request.method = "POST";
  request.url = batchCancelURL(gatewayURL, id);
  request.headers.set("Authorization", fmt::format("Bearer {}", apiKey));
  request.timeLimit = kGatewayTimeLimit;
  request.bodyLimit = kGatewayReplyLimit;
  VANTOR_TRY_ASSIGN(const http::Response response, http::exchange(ctx, request));
  // Redirect answers count as failures too, because only a status below 300 is read as a cancel
  // reply.
  if (response.status >= 300) {
    // The error message quotes the gateway's body, which could echo the key, so the key is handed
    // over as a value that was sent.
    const std::string_view sent[] = {apiKey};
    return failf("gateway: HTTP {}: {}", response.status,
                 errtext::fromOutside(response.body, sent));
  }
  CancelReply reply;
  // By now the gateway has answered with a success status, so an error here means an unreadable
  // reply, not that the cancel was refused.
  if (auto decoded = apitypes::decodeJSON(response.body, reply); !decoded) {
    return fail(Error::wrap(fmt::format("gateway answer: {}", decoded.error()), decoded.error()));
  }
  return reply.status;
}

std::unique_ptr<cmdline::Command> newBatchListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List batch jobs, newest first";
  command->validateArgs = cmdline::args::none();
  // The flag set holds plain pointers into this object. The run callback shares ownership, so the
  // object outlives this function; `options` is only referenced and must outlive the command.
  auto flags = std::make_shared<ListFlags>();
  auto &set = command->flags();
  auto &request = flags->request;
  set.addString(&request.status, "status", "", "",
                "only this status (validating, in_progress, finalizing, completed, failed, "
                "expired, cancelling, cancelled)");
  set.addString(&request.from, "from", "", "", "created on or after this day (YYYY-MM-DD)");
  set.addString(&request.to, "to", "", "", "created on or before this day (YYYY-MM-DD)");
  // The 0 stands for "not given": the 50 and 200 in the help text are not applied here.
  set.addInt32(&request.limit, "limit", "", 0, "at most this many (default 50, max 200)");
  set.addString(&request.after, "after", "", "",
                "continue after this id (the last one of the previous page)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runList(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newBatchShowCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "show ID";
  command->shortHelp = "Counts, times, throughput and cost of one batch job";
  command->validateArgs = requireOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newBatchSummaryCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "summary";
  command->shortHelp = "Jobs, requests, tokens, EUR, duration and queue wait of a period";
  command->validateArgs = cmdline::args::none();
  auto flags = std::make_shared<SummaryFlags>();
  auto &set = command->flags();
  // Both days default to empty strings and are passed on like that; the defaults named in the help
  // texts are not computed here.
  set.addString(&flags->from, "from", "", "",
                "first day (YYYY-MM-DD; default: first of this month)");
  set.addString(&flags->to, "to", "", "", "last day (YYYY-MM-DD; default: today)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runSummary(options, *flags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newBatchCancelCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "cancel ID";
  command->shortHelp = "Cancel a batch job at your gateway";
  command->longHelp = kCancelLong;
  command->validateArgs = requireOneArg;
  // Holds the key given on the command line for as long as the command exists; the environment is
  // read only when the command runs, in gatewayAPIKey().
  auto flags = std::make_shared<CancelFlags>();
  auto &set = command->flags();
  set.addBool(&flags->yes, "yes", "", false, "confirm the cancel");
  set.addString(&flags->apiKey, "api-key", "", "",
                "gateway API key (default: VANTOR_API_KEY or OPENAI_API_KEY)");
  set.addString(&flags->gatewayURL, "gateway-url", "", "",
                "OpenAI base URL of your gateway (default: from vantor workspace show)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runCancel(options, *flags, run);
  };
  return command;
}

// The four subcommands keep references to the same root options, so values set there after this
// call are seen when one of them runs.
std::unique_ptr<cmdline::Command> newBatchCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "batch";
  group->aliases = {"batches"};
  group->shortHelp = "Overview of your batch jobs: status, duration, throughput, cost";
  group->longHelp = kBatchLong;
  group->add(newBatchListCommand(options));
  group->add(newBatchShowCommand(options));
  group->add(newBatchSummaryCommand(options));
  group->add(newBatchCancelCommand(options));
  return group;
}

} // namespace vantor::cli
