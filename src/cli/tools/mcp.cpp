/*
 * Offers the control plane's read and dry-run calls as MCP tools over stdin and stdout. The
 * add...Tools functions pair a ToolInfo with a handler, and readTool joins them into an mcp::Tool
 * that publishes a schema, decodes the arguments strictly into a record and then runs the handler
 * on the client. Handlers answer in JSON through asJson, preview or code of their own. vantorTools
 * collects the tools, newVantorMCP puts them into a server, and runServe connects that server to
 * the command's streams.
 */
#include "cli/tools/mcp.h"

#include "apitypes/adapter.h"
#include "apitypes/batch.h"
#include "apitypes/capacity.h"
#include "apitypes/engine.h"
#include "apitypes/example.h"
#include "apitypes/json_codec.h"
#include "apitypes/model.h"
#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "apitypes/pricing.h"
#include "apitypes/training.h"
#include "apitypes/usage.h"
#include "apitypes/workspace.h"
#include "apitypes/workspace_secret.h"
#include "base/text.h"
#include "client/log_stream.h"
#include "http/url.h"
#include "mcp/server.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

namespace vantor::cli {

namespace {

using mcp::Json;

// Sent to the client as the server's instructions. It promises that nothing is ordered or changed,
// and readTool marks its tools read-only to match; a tool that changes something would need both
// revised, along with the same promise in kServeLong.
constexpr const char *kInstructions =
    "Tools of the Vantor AI control plane for YOUR tenant (the token of the vantor context this "
    "server runs with).\n"
    "All tools read or preview: nothing is ordered, changed or deleted. dry_run_placement "
    "validates an order server-side and shows what WOULD be created - it is not an ordered "
    "deployment.\n"
    "To order, the user runs the vantor CLI (vantor placement create, vantor apply -f) or "
    "Terraform.\n"
    "Placement phases: Pending, AwaitingCapacity, AwaitingMaterializer, Ready, Displaced, Failed - "
    "only Ready serves requests; call it at status.gatewayURL with model = servedName.";

// The list of what the tools read is written by hand, so a tool added to or removed from the
// catalogue below needs a change here too.
constexpr const char *kServeLong =
    "Runs an MCP server on stdin/stdout for an MCP client (Claude Desktop,\n"
    "Claude Code, an agent framework). It uses the server and token of your\n"
    "context (or --context, VANTOR_SERVER, VANTOR_TOKEN), so the bot\n"
    "sees exactly what you see and nothing else.\n"
    "\n"
    "Client configuration (claude_desktop_config.json):\n"
    "\n"
    "  {\"mcpServers\": {\"vantor\": {\"command\": \"vantor\", \"args\": [\"mcp\", \"serve\"]}}}\n"
    "\n"
    "To pin a context for the bot, add \"--context\", \"bot\" to the args and give that\n"
    "context a control token with only the permissions it needs\n"
    "(vantor control-token create ... --permission placements:read).\n"
    "\n"
    "The tools read placements, pods, logs, metrics, flavors and\n"
    "free slots, prices, models, examples, usage, batches, training jobs,\n"
    "adapters, secret names (never values), the workspace, and dry runs of placement and "
    "adapter orders.\n"
    "\n"
    "Nothing is ordered, changed or deleted, and no credential is returned.\n"
    "Logging goes to stderr; stdout belongs to the protocol.";

// pod_logs: lines asked for when none (or no positive number) is given, the most that may be
// asked for, and how much of the log is returned.
constexpr std::int64_t kDefaultLogTail = 200;
// The description of pod_logs and its "tail" property repeat these numbers as text (default 200,
// max 2000, 64 KiB). Change them together, or clients are told limits that podLogTail does not
// apply.
constexpr std::int64_t kMaxLogTail = 2000;
constexpr std::size_t kLogBytes = 64 * 1024;

// ---- tool descriptions ----

struct Property {
  // Must equal the JSON name given in VANTOR_FIELDS for the tool's record. With a different name
  // the schema would advertise a member that the strict decoder then refuses as unknown.
  std::string name;
  std::string type; // JSON Schema type
  std::string description;
};

// The catalogue fills this by position, in the order name, title, description, properties,
// required. The first three are all strings, so swapping two of them here would still compile and
// would mix up the texts of the tools.
struct ToolInfo {
  std::string name;
  std::string title;
  std::string description;
  std::vector<Property> properties;
  std::vector<std::string> required;
};

// An object schema that admits exactly the listed members. Members are written in name order,
// the order a client sees for a schema held as a map.
Json inputSchema(const ToolInfo &info) {
  // Sorted as a copy, so the catalogue may list its properties in the order that reads best.
  std::vector<Property> properties = info.properties;
  std::ranges::sort(properties, {}, &Property::name);
  Json members = Json::object();
  for (const Property &p : properties) {
    members[p.name] = {{"description", p.description}, {"type", p.type}};
  }
  Json schema = Json::object();
  // Tells clients up front what decodeArguments enforces anyway: a member that is not listed makes
  // the call fail.
  schema["additionalProperties"] = false;
  schema["properties"] = std::move(members);
  // Left out when nothing is required, rather than written as an empty list.
  if (!info.required.empty()) schema["required"] = info.required;
  schema["type"] = "object";
  return schema;
}

// Decodes the arguments into the tool's record: unknown members and wrong types are refused, and
// so is a required member that is missing or empty (it names the object a request path is built
// from).
template <class Args>
Result<Args> decodeArguments(const Json &raw, const std::vector<std::string> &required) {
  Args args{};
  apitypes::DecodeOptions strict;
  // Without strict decoding a misspelt optional member would be dropped silently. A list_pods call
  // with "placment" would then return pods of every placement instead of an error.
  strict.strict = true;
  if (auto decoded = apitypes::fromJson(raw, args, "", strict); !decoded) {
    return fail(Error::wrap(fmt::format("arguments: {}", decoded.error()), decoded.error()));
  }
  // Looks at the raw JSON because the record cannot tell the cases apart: a member that was not
  // sent leaves its field at the default, just like an empty string that was. For "pod", a missing
  // member, null and "" are all refused. Numbers and objects are tested only for being missing or
  // null.
  for (const std::string &name : required) {
    auto member = raw.find(name);
    if (member == raw.end() || member->is_null() ||
        (member->is_string() && member->get_ref<const std::string &>().empty())) {
      return failf("arguments: {} is required", text::quote(name));
    }
  }
  return args;
}

// A tool that decodes its arguments strictly and then reads through `run`.
template <class Args>
mcp::Tool readTool(ToolInfo info, std::function<Result<Json>(const Context &, const Args &)> run) {
  mcp::Tool tool;
  // Has to come before the moves below: the schema is built from info.properties and
  // info.required, and the latter is moved into the handler.
  tool.inputSchema = inputSchema(info);
  tool.name = std::move(info.name);
  tool.title = std::move(info.title);
  tool.description = std::move(info.description);
  tool.readOnly = true;
  // The handler owns its copy of the required names and of `run`, so the tool depends on nothing
  // from this call once it is returned. A decoding error ends the call before `run`, so no request
  // is made with bad arguments.
  tool.call = [required = std::move(info.required),
               run = std::move(run)](const Context &ctx, const Json &raw) -> Result<Json> {
    VANTOR_TRY_ASSIGN(Args args, decodeArguments<Args>(raw, required));
    return run(ctx, args);
  };
  return tool;
}

// A reply of the client as the tool's value.
template <class T> Result<Json> asJson(const Result<T> &reply) {
  // A failed request is passed on as the tool's error, never as a JSON value that a client could
  // take for data.
  if (!reply) return fail(reply.error());
  return apitypes::toJson(*reply);
}

// What a dry run answers: plainly a preview, with nothing ordered.
template <class T> Result<Json> preview(const Result<T> &reply) {
  if (!reply) return fail(reply.error());
  Json value = Json::object();
  // The two flags travel with the value itself, so a bot that has only the result at hand, and not
  // the tool's description, can still tell that no order exists.
  value["preview"] = true;
  value["ordered"] = false;
  value["result"] = apitypes::toJson(*reply);
  return value;
}

// ---- argument records ----

struct NoArgs {};
// There are no fields to visit, so under strict decoding any member sent to a tool without
// arguments counts as unknown and is refused.
template <class Visit> void forEachField(NoArgs &, Visit &&) {}
template <class Visit> void forEachField(const NoArgs &, Visit &&) {}

struct NameArgs {
  std::string name;
};
// One record serves every tool that takes just a "name": get_placement, get_example and
// get_training_job. A field added here would be accepted by all three, though their schemas would
// not list it.
VANTOR_FIELDS(NameArgs, (name, "name", kAlways))

struct PodArgs {
  std::string pod;
};
VANTOR_FIELDS(PodArgs, (pod, "pod", kAlways))

struct PodSelectorArgs {
  std::string placement;
  std::string training;
};
VANTOR_FIELDS(PodSelectorArgs, (placement, "placement", kAlways), (training, "training", kAlways))

struct PodLogArgs {
  std::string pod;
  // Zero stands for "not given"; podLogTail replaces it, and negative values too, by the default.
  std::int64_t tail = 0;
  std::string container;
  bool previous = false;
};
VANTOR_FIELDS(PodLogArgs, (pod, "pod", kAlways), (tail, "tail", kAlways),
              (container, "container", kAlways), (previous, "previous", kAlways))

struct FlavorSlotArgs {
  std::string flavor;
  std::int32_t hours = 0;
};
VANTOR_FIELDS(FlavorSlotArgs, (flavor, "flavor", kAlways), (hours, "hours", kAlways))

struct UsageArgs {
  std::string from;
  std::string to;
  std::string groupBy;
  std::string gpuGroupBy;
};
VANTOR_FIELDS(UsageArgs, (from, "from", kAlways), (to, "to", kAlways),
              (groupBy, "groupBy", kAlways), (gpuGroupBy, "gpuGroupBy", kAlways))

struct BatchListArgs {
  std::string status;
  std::string from;
  std::string to;
  // Wider than the int of the client's options; list_batches clamps it before the conversion.
  std::int64_t limit = 0;
  std::string after;
};
VANTOR_FIELDS(BatchListArgs, (status, "status", kAlways), (from, "from", kAlways),
              (to, "to", kAlways), (limit, "limit", kAlways), (after, "after", kAlways))

struct BatchArgs {
  std::string id;
};
VANTOR_FIELDS(BatchArgs, (id, "id", kAlways))

struct PeriodArgs {
  std::string from;
  std::string to;
};
VANTOR_FIELDS(PeriodArgs, (from, "from", kAlways), (to, "to", kAlways))

struct PlacementOrderArgs {
  // The whole order is decoded into the API's own type, so a wrongly typed member is refused here,
  // before a request is sent.
  apitypes::Placement placement;
};
VANTOR_FIELDS(PlacementOrderArgs, (placement, "placement", kAlways))

struct AdapterOrderArgs {
  apitypes::Adapter adapter;
};
VANTOR_FIELDS(AdapterOrderArgs, (adapter, "adapter", kAlways))

// ---- pod logs ----

// The log tail of one pod: a GET of its log without following, at most kLogBytes of it.
// Reads the stream up to `limit` bytes or its end.
Result<std::string> readUpTo(client::LogStream &stream, std::size_t limit) {
  // The buffer has its full size from the start, so each read writes straight into place and no
  // read can go past the limit.
  std::string text(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    // A read may return less than was asked for, so the loop goes on until the buffer is full or a
    // read gives 0, the end of the stream. With a limit of 65536, reads of 40000 and 25536 bytes
    // end the loop without a further read. An error discards what was read so far.
    VANTOR_TRY_ASSIGN(const std::size_t n, stream.read(text.data() + filled, limit - filled));
    if (n == 0) break;
    filled += n;
  }
  // Cuts off the unused zero bytes, which would otherwise end up in the log text.
  text.resize(filled);
  return text;
}

Result<Json> podLogTail(const client::Client &api, const Context &ctx, const PodLogArgs &args) {
  client::PodLogOptions options;
  // 0 and -3 become 200, 50 stays 50 and 5000 becomes 2000. An oversized request is reduced rather
  // than refused.
  options.tail = args.tail <= 0 ? kDefaultLogTail : std::min(args.tail, kMaxLogTail);
  options.container = args.container;
  options.previous = args.previous;
  VANTOR_TRY_ASSIGN(client::LogStream stream, api.StreamPodLogs(ctx, args.pod, options));
  auto log = readUpTo(stream, kLogBytes);
  // Closed before the result is looked at, so that the stream is closed after a failed read as
  // well.
  stream.close();
  if (!log) return fail(log.error());
  Json value = Json::object();
  // Source and window go along with the text so that the reader can see which log, and which part
  // of it, was returned.
  value["source"] = stream.source;
  value["window"] = stream.window;
  value["log"] = std::move(*log);
  return value;
}

// ---- the catalogue ----

using client::ClientPtr;

// Each handler captures the client pointer by value. `api` refers to a parameter of vantorTools
// that is gone once the tools are returned, so a capture by reference would dangle. The same holds
// for the other functions that add tools.
void addPlacementTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<NoArgs>(
      {"list_placements",
       "List placements",
       "Your model placements (serving instances) with phase, flavor, served name and gateway "
       "URL.",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->ListPlacements(ctx)); }));
  tools.push_back(readTool<NameArgs>(
      {"get_placement",
       "Show a placement",
       "One placement: serving block, resources, schedule, status (phase, message, timeline, "
       "running images, gateway URL).",
       {{"name", "string", "placement name"}},
       {"name"}},
      [api](const Context &ctx, const NameArgs &args) {
        return asJson(api->GetPlacement(ctx, args.name));
      }));
}

void addPodTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<PodSelectorArgs>(
      {"list_pods",
       "List pods",
       "The pods of your orders - what logs and metrics are addressed by. Optionally only one "
       "placement's or training job's pods.",
       {{"placement", "string", "only this placement's pods"},
        {"training", "string", "only this training job's pods"}},
       {}},
      [api](const Context &ctx, const PodSelectorArgs &args) {
        // Selectors that were not sent arrive as empty strings and are passed on as such; sending
        // both is not refused here.
        return asJson(api->ListPods(ctx, client::PodListOptions{args.placement, args.training}));
      }));
  tools.push_back(readTool<PodLogArgs>(
      {"pod_logs",
       "Pod log tail",
       "The last lines of one pod's log (diagnosis). At most 64 KiB are returned.",
       {{"pod", "string", "pod name from list_pods"},
        {"tail", "integer", "lines from the end (default 200, max 2000)"},
        {"container", "string", "container (default: the main one)"},
        {"previous", "boolean", "the previous (crashed) instance"}},
       {"pod"}},
      [api](const Context &ctx, const PodLogArgs &args) { return podLogTail(*api, ctx, args); }));
  tools.push_back(readTool<PodArgs>(
      {"pod_metrics",
       "Pod metrics",
       "What one pod uses next to what it booked: GPU memory per card, CPU/RAM, network, volumes. "
       "Unmeasured values are null with the reason in sources.",
       {{"pod", "string", "pod name from list_pods"}},
       {"pod"}},
      [api](const Context &ctx, const PodArgs &args) {
        return asJson(api->PodMetrics(ctx, args.pod));
      }));
}

void addCapacityTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<NoArgs>(
      {"list_flavors",
       "List flavors",
       "Bookable capacity flavors (cards, memory, compute share, EUR/h, availability now).",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->ListFlavors(ctx)); }));
  tools.push_back(readTool<FlavorSlotArgs>(
      {"flavor_slots",
       "Free windows of a flavor",
       "The next bookable windows of a flavor for a duration.",
       {{"flavor", "string", "flavor name"},
        {"hours", "integer", "window length in hours (default 1)"}},
       {"flavor"}},
      [api](const Context &ctx, const FlavorSlotArgs &args) {
        // The default that the "hours" description promises is applied here: 0 (not sent) and
        // negative values both become 1.
        const int hours = args.hours > 0 ? args.hours : 1;
        // The fabric domain restriction is fixed to false and is not among the tool's properties,
        // so a bot cannot ask for it.
        return asJson(api->FlavorSlots(ctx, args.flavor, hours, /*sameFabricDomain=*/false));
      }));
  tools.push_back(readTool<NoArgs>(
      {"get_pricing",
       "Price list",
       "Public price list: models (EUR per 1M tokens) and GPU card rates.",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->Pricing(ctx)); }));
}

void addCatalogueTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<NoArgs>(
      {"list_models",
       "Model catalog",
       "The platform model catalog plus your own placements and adapters as callable models.",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) -> Result<Json> {
        // Only the items are handed on, so the client gets a plain list without the reply around
        // it. The return type is spelled out because the body returns either an error or a JSON
        // value, and both have to convert to Result<Json>.
        VANTOR_TRY_ASSIGN(auto models, api->ListModels(ctx));
        return apitypes::toJson(models.items);
      }));
  tools.push_back(readTool<NoArgs>(
      {"list_engines",
       "Platform engines",
       "The platform's engine defaults (image, command, args, port) - what an order without a "
       "full serving block starts from.",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->ListEngines(ctx)); }));
  tools.push_back(readTool<NoArgs>(
      {"list_examples",
       "Measured examples",
       "Measured placement configurations with provenance (measured/transferred, date, "
       "hardware, decode tok/s, TTFT).",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) -> Result<Json> {
        // Unwrapped in the same way as in list_models.
        VANTOR_TRY_ASSIGN(auto examples, api->ListExamples(ctx));
        return apitypes::toJson(examples.items);
      }));
  tools.push_back(
      readTool<NameArgs>({"get_example",
                          "Show an example",
                          "One measured example: the serving block to copy and its measurement.",
                          {{"name", "string", "example name"}},
                          {"name"}},
                         [api](const Context &ctx, const NameArgs &args) {
                           return asJson(api->GetExample(ctx, args.name));
                         }));
}

void addBillingTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<UsageArgs>(
      {"get_usage",
       "Usage",
       "Tokens and EUR from the billing ledger (completed UTC days), plus held GPU hours per "
       "flavor (gpuHours: quantities, no price).",
       {{"from", "string", "first day YYYY-MM-DD (default: first of the month)"},
        {"to", "string", "last day YYYY-MM-DD (default today)"},
        {"groupBy", "string",
         "model, day, key, status or two of them comma-separated (default model)"},
        {"gpuGroupBy", "string",
         "extra axes of the GPU-hours rows, which are per flavor: day, product, order "
         "(comma-separated)"}},
       {}},
      [api](const Context &ctx, const UsageArgs &args) {
        // The texts are passed on unparsed, empty when not sent. The defaults and the permitted
        // groupings named in the descriptions are not applied or checked here.
        client::UsageOptions options;
        options.from = args.from;
        options.to = args.to;
        options.groupBy = args.groupBy;
        options.gpuGroupBy = args.gpuGroupBy;
        return asJson(api->UsageWithOptions(ctx, options));
      }));
  tools.push_back(readTool<BatchListArgs>(
      {"list_batches",
       "Batch jobs",
       "Your OpenAI batch jobs, newest first, with duration and throughput.",
       {{"status", "string", "only this status"},
        {"from", "string", "created on/after YYYY-MM-DD"},
        {"to", "string", "created on/before YYYY-MM-DD"},
        {"limit", "integer", "at most (default 50, max 200)"},
        {"after", "string", "continue after this id"}},
       {}},
      [api](const Context &ctx, const BatchListArgs &args) {
        // The page size's default and maximum are the server's; the value is passed through.
        client::BatchListOptions options;
        options.status = args.status;
        options.from = args.from;
        options.to = args.to;
        // Clamped before the cast, which would otherwise change a large value: 5000000000 becomes
        // INT_MAX and -1 becomes 0. A limit that was not sent stays 0.
        options.limit = static_cast<int>(std::clamp<std::int64_t>(args.limit, 0, INT_MAX));
        options.after = args.after;
        return asJson(api->ListBatches(ctx, options));
      }));
  tools.push_back(readTool<BatchArgs>({"get_batch",
                                       "Show a batch job",
                                       "One batch job: counts, times, throughput.",
                                       {{"id", "string", "batch id"}},
                                       {"id"}},
                                      [api](const Context &ctx, const BatchArgs &args) {
                                        return asJson(api->GetBatch(ctx, args.id));
                                      }));
  tools.push_back(readTool<PeriodArgs>(
      {"batch_summary",
       "Batch summary",
       "Jobs, requests, tokens, EUR, mean duration and queue wait of a period.",
       {{"from", "string", "YYYY-MM-DD"}, {"to", "string", "YYYY-MM-DD"}},
       {}},
      [api](const Context &ctx, const PeriodArgs &args) {
        // Neither end of the period is required, so either may be an empty string here.
        return asJson(api->BatchSummary(ctx, args.from, args.to));
      }));
}

void addTrainingTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<NoArgs>(
      {"list_training_jobs",
       "Training jobs",
       "Your training runs with phase and progress.",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->ListTrainingJobs(ctx)); }));
  tools.push_back(
      readTool<NameArgs>({"get_training_job",
                          "Show a training job",
                          "One training run: phase, progress (epoch/loss), artifact, publication.",
                          {{"name", "string", "training job name"}},
                          {"name"}},
                         [api](const Context &ctx, const NameArgs &args) {
                           return asJson(api->GetTrainingJob(ctx, args.name));
                         }));
  tools.push_back(readTool<NoArgs>(
      {"list_adapters", "Adapters", "Your hosted LoRA adapters with phase and alias.", {}, {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->ListAdapters(ctx)); }));
}

void addWorkspaceTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(
      readTool<NoArgs>({"list_secrets",
                        "Workspace secrets",
                        "Names, keys and users (usedBy) of your workspace secrets - never a value.",
                        {},
                        {}},
                       [api](const Context &ctx, const NoArgs &) -> Result<Json> {
                         // Taken as a value that can be changed, since the loop below empties each
                         // secret's data before anything is turned into JSON. The conversion has
                         // to stay after that loop.
                         VANTOR_TRY_ASSIGN(auto secrets, api->ListSecrets(ctx));
                         // The server sends no values; should one ever come, it still goes no
                         // further.
                         for (auto &secret : secrets)
                           secret.data.clear();
                         return apitypes::toJson(secrets);
                       }));
  tools.push_back(readTool<NoArgs>(
      {"get_workspace",
       "Workspace",
       "Your workspace gateway: gateway URL, team alias, management URL, admin identity state "
       "(never the key).",
       {},
       {}},
      [api](const Context &ctx, const NoArgs &) { return asJson(api->Workspace(ctx)); }));
}

void addPreviewTools(std::vector<mcp::Tool> &tools, const ClientPtr &api) {
  tools.push_back(readTool<PlacementOrderArgs>(
      {"dry_run_placement",
       "Preview a placement order",
       "Validates a placement order server-side and returns what WOULD be created (resolved "
       "flavor, serving block). Nothing is ordered - this is a preview, not a deployment.",
       {{"placement", "object",
         "the Placement as in POST /v1/model-placements (name, model, flavor, serving, ...)"}},
       {"placement"}},
      [api](const Context &ctx, const PlacementOrderArgs &args) {
        // Goes through preview rather than asJson so that the answer carries the flags saying
        // nothing was ordered. An empty object passes the required check, which leaves judging its
        // content to the server.
        return preview(api->DryRunPlacement(ctx, args.placement));
      }));
  tools.push_back(readTool<AdapterOrderArgs>(
      {"dry_run_adapter",
       "Preview an adapter order",
       "Validates an adapter order server-side and returns what WOULD be created. Nothing is "
       "ordered.",
       {{"adapter", "object", "the Adapter as in POST /v1/adapters"}},
       {"adapter"}},
      [api](const Context &ctx, const AdapterOrderArgs &args) {
        return preview(api->DryRunAdapter(ctx, args.adapter));
      }));
}

Status runServe(RootOptions &options, cmdline::CommandRun &run) {
  // Comes first, so that a missing or unusable configuration ends the command with an ordinary
  // error before any tool is announced. The pointer is copied into the server and used again below
  // for the address.
  VANTOR_TRY_ASSIGN(client::ClientPtr api, options.client());
  const mcp::Server server = newVantorMCP(api, options.version);
  // Written to the error stream because the output stream carries protocol messages, and a stray
  // line there would break the client's parsing. The address passes through redactUrl before it is
  // shown.
  fmt::print(run.err, "vantor mcp: serving {} tools for {} on stdio\n", server.tools().size(),
             http::redactUrl(api->Server()));
  // serve keeps running for as long as the session lasts, so the line is flushed now instead of
  // possibly appearing only at the end.
  run.err.flush();
  return server.serve(cmdContext(run), run.in, run.out);
}

std::unique_ptr<cmdline::Command> newMcpServeCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "serve";
  command->shortHelp = "Serve the Vantor tools over stdio (read, diagnose, dry-run)";
  command->longHelp = kServeLong;
  command->validateArgs = cmdline::args::none();
  // Holds a reference to the options, which must outlive the command. The client is created when
  // the command runs, not when the command tree is built.
  command->run = [&options](cmdline::CommandRun &run) { return runServe(options, run); };
  return command;
}

} // namespace

// The order of these calls is the order of the tools in the returned list. A new group of tools
// has to be called here to be served at all.
std::vector<mcp::Tool> vantorTools(client::ClientPtr client) {
  std::vector<mcp::Tool> tools;
  addPlacementTools(tools, client);
  addPodTools(tools, client);
  addCapacityTools(tools, client);
  addCatalogueTools(tools, client);
  addBillingTools(tools, client);
  addTrainingTools(tools, client);
  addWorkspaceTools(tools, client);
  addPreviewTools(tools, client);
  return tools;
}

mcp::Server newVantorMCP(client::ClientPtr client, std::string version) {
  mcp::Server server;
  server.name = "vantor";
  server.version = std::move(version);
  server.instructions = kInstructions;
  // The list returned by vantorTools lives until the loop ends, so its tools can be moved out one
  // by one instead of copied.
  for (mcp::Tool &tool : vantorTools(std::move(client)))
    server.add(std::move(tool));
  return server;
}

std::unique_ptr<cmdline::Command> newMcpCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "mcp";
  command->shortHelp = "Model Context Protocol server for bots and agents";
  // "mcp" has no handler of its own; the work is done by the "serve" command added here.
  command->add(newMcpServeCommand(options));
  return command;
}

} // namespace vantor::cli
