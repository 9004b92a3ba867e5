/*
 * Turns the command line, and optionally a spec file or a measured example, into one placement
 * order and sends it to the server. Parsing writes the flags into CreateInputs; runCreate then
 * loads a base record and passes the same Placement through the overlay steps, shows a price and
 * asks for a dry run or creates the placement. An error in a step before that call ends the run
 * with no placement created. The steps depend on their order, because later ones read the name,
 * model and engine block that earlier ones settled.
 */
#include "cli/placement/create.h"

#include "apitypes/example.h"
#include "apitypes/gateway_model.h"
#include "apitypes/workspace_secret.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/placement_wait.h"
#include "cli/kit/record_file.h"
#include "cli/kit/record_text.h"
#include "cli/kit/room_flags.h"
#include "cli/kit/serving_flags.h"
#include "cli/kit/unit_flags.h"
#include "cli/kit/workbench.h"
#include "cli/placement/cost_preview.h"
#include "cli/placement/flags.h"

#include <fmt/ostream.h>

#include <optional>
#include <vector>

namespace vantor::cli {

namespace {

using apitypes::Placement;

// The flags of create besides the engine flags (serving_flags.h) and the room flags
// (room_flags.h).
struct OrderFlags {
  std::string file;
  std::string fromExample;
  bool dryRun = false;
  std::string model;
  std::string servedName;
  std::string runtime;
  // Zero stands for "not given" here and in units, so overlayOrder leaves the record's number
  // alone.
  std::int32_t replicas = 0;
  std::string flavor;
  std::string gpuClass;
  std::int32_t units = 0;
  bool sameFabricDomain = false;
  std::vector<std::string> command; // removed: any use fails
  std::vector<std::string> teams;
  std::string visibility;
  std::string start;
  std::string end;
  bool waitForCapacity = false;
  std::string workspace;
  std::string externalRef;
  std::string profile;
  std::string gatewayMode;
  ExposeFlags expose;
  // An empty text is a value of its own for this flag, so completeOrder asks whether the flag was
  // typed.
  std::string idle;
  bool workbench = false;
  // Zero means that no start budget was given and the record's value stays.
  Duration startupDeadline{};
};

// Everything the command's flags write into; shared by the command and its action.
struct CreateInputs {
  // The flags hold raw pointers into this object. Being on the heap, it keeps its address when
  // CreateInputs is copied into the command's action, so the action reads what the parser wrote.
  std::shared_ptr<OrderFlags> order = std::make_shared<OrderFlags>();
  // Null, like room, until addOrderFlags has bound the flags; the overlay steps dereference both
  // without a test.
  std::shared_ptr<ServingFlags> serving;
  std::shared_ptr<RoomFlags> room;
  std::shared_ptr<WaitFlags> wait = std::make_shared<WaitFlags>();
};

const char *kCreateLong =
    R"(Order a placement: you bring the engine image and its arguments, the platform brings
the GPU capacity (a flavor) and an OpenAI-compatible endpoint.

Start from a spec file, from a measured example, or from flags alone:

  vantor placement create -f placement.yaml
  vantor placement create my-qwen --from-example qwen38-27b-q8-llamacpp
  vantor placement create my-qwen --model Qwen/Qwen3.8-27B --flavor r9700-1 \
      --image vllm/vllm-openai:v0.23.0 --adapters vllm-lora \
      -- --tensor-parallel-size=1 --max-model-len=32768

Everything after -- is passed to the engine verbatim. Flags override values from --file.

Image: a tag is resolved once, now, to its digest, and the placement runs that digest until
you take a newer one (vantor placement update NAME --image-latest). A digest is taken as it
is. With --image-policy track, placement show reports when the tag names a new image; nothing
is deployed by itself. Without a command the image's own entry point runs, and the arguments
after -- replace its default command, as in Docker Compose. --runtime is deprecated: the
platform translates it into its default engine for the transition only.

Engine defaults: the model is mounted at /mnt/models (--model-mount-path), the endpoint port
is 8000 (--port) and readiness is probed on /health (--health-path). Plain environment goes
in with --env KEY=VALUE; secrets come from workspace secrets with --secret NAME. With
--metrics-port/--metrics-path the engine's Prometheus metrics are scraped for your
observability; --routing-telemetry llm-d lets the router read the engine's load, and
--adapters names the adapter protocol the engine speaks (vllm-lora, llamacpp-gguf).

Capacity: the flavor is the capacity product; its cards, GPU memory, compute share and price
are fixed by the catalogue (vantor flavor list). --replicas N runs N engines behind one
endpoint, each booking the flavor once. A full flavor refuses the order (409 NoCapacity,
nothing created) and names the next possible start; --wait-for-capacity queues the order
instead. Suspend and resume give the capacity back and book it again.

Without --model the placement is just your container on the flavor: no endpoint, no gateway
alias, Ready when the container runs. --workspace 50Gi adds a persistent volume at
/workspace. --workbench orders the managed workbench (code-server and JupyterLab) behind a
generated password gate.

--dry-run validates and renders the order on the server and prints what would be created.
At a terminal, standard error shows the hourly price of the order first: the flavor's price
(vantor flavor list) x replicas, e.g. about 3.60 EUR/h for r9700-1 x 2.

--wait stays until the placement is Ready (or Live): every 5s it looks, a progress line shows
phase, status and download at a terminal, and the command fails when the placement fails, is
suspended, or is not up within --timeout (default 15m). Ctrl-C stops waiting; the order stands.
A dry run does not wait.

Gateway modes (--gateway-mode; in a spec file gatewayModel.mode next to
gatewayModel.modelInfo), fixed at creation: chat (default), completion, embedding, rerank,
responses, moderation, audio_speech, audio_transcription, image_generation.)";

// The list comes from kGatewayModes, so this flag help follows the table. kCreateLong spells the
// modes out by hand and has to be changed together with it.
std::string gatewayModeHelp() {
  const std::vector<std::string> modes(apitypes::kGatewayModes.begin(),
                                       apitypes::kGatewayModes.end());
  return "what the gateways register: " + text::join(modes, ", ") +
         " (default chat; fixed at creation)";
}

// Binds each flag to the address of its field and fills in.serving and in.room. It has to run
// before in is copied into the action, or the copy would hold null pointers for those two.
void addOrderFlags(cmdline::Command &command, CreateInputs &in) {
  OrderFlags &f = *in.order;
  auto &flags = command.flags();
  flags.addString(&f.file, "file", "f", "", "placement spec file (YAML)");
  flags.addString(&f.fromExample, "from-example", "", "",
                  "start from a measured example (vantor examples list): model, flavor, replicas "
                  "and serving are copied, flags override");
  flags.addBool(&f.dryRun, "dry-run", "", false, "validate and render server-side, create nothing");
  flags.addString(&f.model, "model", "", "", "base model reference");
  flags.addString(&f.servedName, "served-name", "", "", "public model alias (default: name)");
  flags
      .addString(&f.runtime, "runtime", "", "",
                 "DEPRECATED: platform runtime vllm, llamacpp, sglang - bring your engine with "
                 "--image")
      .deprecated = "bring your engine image with --image (the platform runs no engines; the "
                    "runtime is translated for the transition only)";
  flags.addInt32(&f.replicas, "replicas", "", 0,
                 "engine instances behind the endpoint (default 1; each books the flavor once)");
  in.serving = bindServingCreateFlags(command);
  flags.addString(&f.flavor, "flavor", "", "",
                  "capacity flavor, e.g. r9700-8g or r9700-1 (vantor flavor list)");
  in.room = addRoomFlags(command, /*allowSlices=*/true);
  addDeprecatedUnitFlags(flags, f.gpuClass, f.units);
  flags.addBool(&f.sameFabricDomain, "same-fabric-domain", "", false,
                "request a contiguous unit block");
  // The flag stays registered, though hidden, so that its use reaches overlayOrder and gets an
  // answer that names the replacement.
  flags
      .addStringArray(&f.command, "command", "", {},
                      "REMOVED: use --image and put the argv after --")
      .hidden = true;
  flags.addStringArray(&f.teams, "team", "", {},
                       "workspace team that may use this model (repeatable; created if it does "
                       "not exist). A team NAME-users is always created for you to assign members "
                       "to.");
  flags.addString(&f.visibility, "visibility", "", "",
                  "who may call it: tenant (every key of your tenant, default) or private (keys "
                  "of your account only)");
  flags.addString(&f.start, "start", "", "",
                  "window start (RFC3339); with --end books a scheduled window");
  flags.addString(&f.end, "end", "", "", "window end (RFC3339)");
  flags.addBool(&f.waitForCapacity, "wait-for-capacity", "", false,
                "queue the order when the flavor is full instead of being refused (409 "
                "NoCapacity)");
  flags.addString(&f.workspace, "workspace", "", "",
                  "persistent volume for a placement without a model, e.g. 50Gi (mounted at "
                  "/workspace, kept across suspend)");
  flags.addString(&f.externalRef, "external-ref", "", "",
                  "opaque attribution SYSTEM[/ID[/OWNER]], e.g. coder/ws-7f2a/u-velmor (labels "
                  "on pod and reservation)");
  flags.addString(&f.profile, "profile", "", "",
                  "serving, workspace, generic or workbench (default: derived - model = serving, "
                  "workspace = workspace)");
  flags.addString(&f.gatewayMode, "gateway-mode", "", "", gatewayModeHelp());
  flags.addInt32(&f.expose.port, "expose", "", 0,
                 "publish this HTTP port at https://NAME.TENANT.<zone>/ behind a password gate "
                 "(needs --expose-secret)");
  flags.addString(&f.expose.secret, "expose-secret", "", "",
                  "workspace secret with EXPOSE_PASSWORD (12+ characters, optional EXPOSE_USER) - "
                  "the gate of --expose");
  flags.addString(&f.idle, "idle", "", "",
                  "suspend after this long without activity, e.g. 2h (minimum 15m; workbench "
                  "default 2h); none = never");
  flags.addBool(&f.workbench, "workbench", "", false,
                "the managed workbench (code-server on 8443, JupyterLab on 8888): image, profile, "
                "a generated gate secret and --expose 8443");
  flags.addDuration(&f.startupDeadline, "startup-deadline", "", Duration::zero(),
                    "start budget: not Ready this long after the capacity was reserved = Failed, "
                    "capacity released (default 30m, minimum 1m)");
  in.wait->addTo(command);
}

// Builds the API client once, when the first call needs it.
class LazyClient {
public:
  // Keeps a reference, so the options have to outlive this object; in runCreate both last for the
  // whole run.
  explicit LazyClient(const RootOptions &options) : options_(options) {}
  // Building is put off so that mistakes found locally, such as --file together with
  // --from-example, are reported before a client is set up. Once built, the same client serves the
  // example lookup, the workbench gate and the order.
  Result<client::ClientPtr> get() {
    if (!client_) {
      VANTOR_TRY_ASSIGN(client_, options_.client());
    }
    return *client_;
  }

private:
  const RootOptions &options_;
  std::optional<client::ClientPtr> client_;
};

// Copies four fields and leaves the rest of the record at its defaults. The example's own name is
// not taken over, so the placement's name has to come from the command line.
Result<Placement> fromExample(LazyClient &clients, const Context &ctx, const std::string &name) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, clients.get());
  VANTOR_TRY_ASSIGN(const apitypes::Example example, client->GetExample(ctx, name));
  Placement base;
  base.model = example.model;
  base.flavor = example.flavor;
  base.replicas = example.replicas;
  base.serving = example.serving;
  return base;
}

// The record the flags are laid over: an example, a order file or nothing.
Result<Placement> loadBase(const OrderFlags &f, LazyClient &clients, const Context &ctx) {
  // Tested before either source is read, so the conflict costs no file access and no request.
  if (!f.file.empty() && !f.fromExample.empty())
    return fail("--file and --from-example are mutually exclusive");
  if (!f.fromExample.empty()) return fromExample(clients, ctx, f.fromExample);
  if (!f.file.empty()) return readRecordFile<Placement>(f.file);
  return Placement{};
}

// An empty flag means "not given", so a flag can replace a value from the file but not clear it:
// with model A in the file, --model "" keeps A and --model B gives B.
void replaceIfSet(std::string &field, const std::string &flag) {
  if (!flag.empty()) field = flag;
}

// Name, model, capacity and access: the rows of the overlay up to --startup-deadline.
Status overlayOrder(Placement &order, const CreateInputs &in, const cmdline::Command &command,
                    const std::vector<std::string> &positional) {
  const OrderFlags &f = *in.order;
  // A name on the command line wins over the name in the spec file. Without one the file's name
  // stays.
  if (!positional.empty()) order.name = positional.front();
  replaceIfSet(order.model, f.model);
  replaceIfSet(order.servedName, f.servedName);
  replaceIfSet(order.runtime, f.runtime);
  replaceIfSet(order.flavor, f.flavor);
  in.room->applyTo(order.reservation, order.sizes);
  replaceIfSet(order.gpuClass, f.gpuClass);
  if (f.units != 0) order.units = f.units;
  // The flag can only switch the field on; leaving it out keeps a true that came from the file.
  if (f.sameFabricDomain) order.sameFabricDomain = true;
  // Asks whether the flag was typed rather than looking at its value, so an empty --command is
  // refused as well.
  if (command.flagChanged("command"))
    return fail("--command was removed: use --image and put the argv after -- (engine arguments)");
  // The list is replaced as a whole, not extended: teams a and b in the file with --team c give
  // just c.
  if (!f.teams.empty()) order.teams = f.teams;
  replaceIfSet(order.visibility, f.visibility);
  if (f.replicas != 0) order.replicas = f.replicas;
  if (f.startupDeadline != Duration::zero()) {
    VANTOR_TRY_ASSIGN(order.startupDeadlineSeconds, deadlineSeconds(f.startupDeadline));
  }
  return {};
}

// Queueing, workspace, attribution, profile and gateway mode: the rest of the overlay.
Status overlayRules(Placement &order, const CreateInputs &in) {
  const OrderFlags &f = *in.order;
  if (f.waitForCapacity) order.waitForCapacity = true;
  if (!f.workspace.empty()) {
    // The engine block is built later, in completeOrder, so looking at order.serving alone would
    // refuse a plain --image order. The record, the serving flags and --workbench each count as a
    // source of the container.
    if (!order.serving && !in.serving->anythingGiven && !f.workbench)
      return fail("--workspace needs --image (a placement without a model runs your image)");
    // Creates the block early to have a place for the volume. completeOrder hands it to
    // servingFromFlags as the base for the engine flags.
    if (!order.serving) order.serving.emplace();
    order.serving->workspace = apitypes::Workspace{f.workspace, ""};
  }
  if (!f.externalRef.empty()) {
    VANTOR_TRY_ASSIGN(order.externalRef, parseExternalRef(f.externalRef));
  }
  replaceIfSet(order.profile, f.profile);
  if (!f.gatewayMode.empty()) {
    // Creates the block only when the record has none, so other gateway settings from the file,
    // such as modelInfo, survive a change of mode.
    if (!order.gatewayModel) order.gatewayModel.emplace();
    order.gatewayModel->mode = f.gatewayMode;
  }
  return {};
}

// Serves both ends of the window; flag and example only shape the message. The parse error is
// wrapped, so its own text appears in the message and the cause stays attached.
Result<Timestamp> parseWindowEnd(std::string_view flag, const std::string &value,
                                 std::string_view example) {
  auto parsed = parseRFC3339(value);
  if (!parsed) {
    return fail(Error::wrap(
        fmt::format("--{}: {} (want RFC3339, e.g. {})", flag, parsed.error().message(), example),
        parsed.error()));
  }
  return *parsed;
}

// --start/--end: a booked window that replaces the record's.
Status applyWindow(Placement &order, const OrderFlags &f) {
  if (f.start.empty() && f.end.empty()) return {};
  // Starts empty instead of from the record's window. With --end alone, a start time from the file
  // is therefore dropped rather than mixed with the new end.
  apitypes::Schedule schedule;
  if (!f.start.empty()) {
    VANTOR_TRY_ASSIGN(schedule.startTime, parseWindowEnd("start", f.start, "2026-09-01T18:00:00Z"));
  }
  if (!f.end.empty()) {
    VANTOR_TRY_ASSIGN(schedule.endTime, parseWindowEnd("end", f.end, "2026-09-03T18:00:00Z"));
  }
  order.schedule = schedule;
  return {};
}

// Stores a workbench's gate secret. A placement of that name that exists already keeps its
// gate: its order would be refused anyway, and the replacing write would change the password of
// the running workbench behind the user's back.
Status storeGate(LazyClient &clients, const Context &ctx, const std::string &placement,
                 const std::string &secretName, const std::string &password) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, clients.get());
  // The lookup has three outcomes: a placement that is found stops the order, "not found" lets the
  // secret be written, and another error stops too, since it leaves open whether the placement
  // exists.
  auto existing = client->GetPlacement(ctx, placement);
  if (existing) {
    return failf("placement {} already exists - its workbench keeps the gate it has",
                 text::quote(placement));
  }
  if (!client::isNotFound(existing.error())) return fail(existing.error());
  apitypes::WorkspaceSecret secret;
  secret.name = secretName;
  secret.data = {{"EXPOSE_PASSWORD", password}};
  VANTOR_TRY(client->PutSecret(ctx, secretName, secret));
  return {};
}

// The engine block, the published port, the idle rule and the window.
Status completeOrder(Placement &order, CreateInputs &in, LazyClient &clients,
                     cmdline::CommandRun &run, const Context &ctx) {
  OrderFlags &f = *in.order;
  if (f.workbench) {
    // Captures by reference and reads order.name only when called, so it is meant for use during
    // the applyWorkbench call below. The name is settled by then, because overlayOrder has already
    // run.
    const StoreGate gate = [&](const std::string &secretName, const std::string &password) {
      return storeGate(clients, ctx, order.name, secretName, password);
    };
    // Comes before the engine block and the published port, because it is handed the serving flags
    // and expose values that those steps read.
    VANTOR_TRY(applyWorkbench(order, *in.serving, f.expose, f.dryRun, gate, run.err));
  }
  // Whether the order has a model is judged on the merged record, so a model from the file or an
  // example counts like one from --model. The result may still be empty, which the next step
  // tests.
  VANTOR_TRY_ASSIGN(order.serving,
                    servingFromFlags(order.serving, !order.model.empty(), *in.serving));
  // Port 0 means --expose was not given and an expose block from the file stays. Otherwise port
  // and secret are replaced together. This has to follow servingFromFlags, which supplies the
  // block written to here.
  if (f.expose.port != 0) {
    if (!order.serving) return fail("--expose needs --image (the container that serves the port)");
    order.serving->expose = apitypes::Expose{"http", f.expose.port, f.expose.secret};
  }
  // An empty value switches the rule off, so emptiness cannot stand for "not given": --idle ""
  // sets mode none, while no --idle at all keeps the file's rule.
  if (run.command.flagChanged("idle")) order.idlePolicy = idlePolicyFromFlag(f.idle);
  return applyWindow(order, f);
}

Status printDryRun(const RootOptions &options, cmdline::CommandRun &run,
                   const apitypes::DryRunResult &result) {
  return printRecord(options.output, run.out, result);
}

// Structured output replaces the sentence and the hint, so a script reads nothing but the record.
// For people, the phase is a dash when the answer carries no status yet.
Status printOrdered(const RootOptions &options, cmdline::CommandRun &run,
                    const Placement &placement) {
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, placement));
  if (printed) return {};
  std::string text = fmt::format("placement {} ordered (phase: {})\n", text::quote(placement.name),
                                 phaseOf(placement));
  // The hint appears only when the server's answer already names a gateway URL; a new placement
  // without one gets just the first sentence.
  if (const std::string hint = callHint(placement); !hint.empty()) text += hint + "\n";
  return writeText(run.out, text);
}

Status runCreate(const RootOptions &options, CreateInputs &in, cmdline::CommandRun &run) {
  // Wait flags are checked first, so a bad combination fails before something is ordered.
  VANTOR_TRY(in.wait->check(run.command));
  // The words returned here are the positional ones; overlayOrder takes the first as the name.
  VANTOR_TRY_ASSIGN(const std::vector<std::string> positional, collect(*in.serving, run));
  // No flag is bound to this field. Whether --expose-secret was typed is known only after parsing,
  // and completeOrder passes the answer on with the expose values, so it is set before that step.
  in.order->expose.secretGiven = run.command.flagChanged("expose-secret");
  const Context ctx = cmdContext(run);
  LazyClient clients(options);

  VANTOR_TRY_ASSIGN(Placement order, loadBase(*in.order, clients, ctx));
  VANTOR_TRY(overlayOrder(order, in, run.command, positional));
  VANTOR_TRY(overlayRules(order, in));
  // Checks the merged block, so a mode from the file is held to the same rules as one from
  // --gateway-mode. It comes before completeOrder, which may already store a gate secret on the
  // server.
  VANTOR_TRY(apitypes::validate(order.gatewayModel));
  VANTOR_TRY(completeOrder(order, in, clients, run, ctx));

  // Reuses the client if the example or the gate needed one; otherwise it is built here.
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, clients.get());
  // The price is advice: the call returns nothing, so a missing price cannot stop the order. It
  // runs ahead of the dry run too, with the order as it will be sent.
  previewCost(*client, ctx, order, run.err);
  // Returns before the creating call and the wait, so wait flags have no further effect on a dry
  // run.
  if (in.order->dryRun) {
    VANTOR_TRY_ASSIGN(const apitypes::DryRunResult result, client->DryRunPlacement(ctx, order));
    return printDryRun(options, run, result);
  }
  VANTOR_TRY_ASSIGN(const Placement created, client->CreatePlacement(ctx, order));
  // The order is reported before the wait begins, so its name and phase are on the screen even if
  // the wait fails or is interrupted.
  VANTOR_TRY(printOrdered(options, run, created));
  // Waits on the name in the server's answer, not the one in the request.
  return waitAfterOrder(options, run, *in.wait, *client, {created.name});
}

} // namespace

std::string callHint(const Placement &placement) {
  if (!placement.status || placement.status->gatewayURL.empty()) return "";
  // The alias is the served name, or the placement's name if none is set. Both choices are members
  // of placement, so the reference stays valid and nothing is copied.
  const std::string &model = placement.servedName.empty() ? placement.name : placement.servedName;
  return fmt::format("call it at {} with model {} (this environment's gateway)",
                     placement.status->gatewayURL, text::quote(model));
}

std::unique_ptr<cmdline::Command> newPlacementCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create [NAME] [flags] [-- ENGINE ARGS...]";
  command->shortHelp = "Order a placement";
  command->longHelp = kCreateLong;
  // The number of words is not limited here, because engine arguments may follow the name;
  // runCreate sorts them out through collect.
  command->validateArgs = cmdline::args::any();
  CreateInputs inputs;
  addOrderFlags(*command, inputs);
  // Options are held by reference and must outlive the command. The inputs are copied, but their
  // shared pointers still lead to the objects the flags write into. The lambda is mutable because
  // runCreate takes the inputs by non-const reference.
  command->run = [&options, inputs](cmdline::CommandRun &run) mutable {
    return runCreate(options, inputs, run);
  };
  return command;
}

} // namespace vantor::cli
