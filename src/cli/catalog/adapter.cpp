/*
 * Builds the commands that list, show, create and delete hosted adapters through the API client.
 * List, show and delete are assembled by shared kit helpers from some wording and a client method,
 * while create is written out here. A create run merges its flags and an optional order file into
 * one Adapter, then sends it either as a dry run or as a real order. The create handler runs long
 * after the function that built it has returned and keeps a reference to the RootOptions, which
 * must therefore outlive the command.
 */
#include "cli/catalog/adapter.h"

#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/output.h"
#include "cli/kit/record_file.h"
#include "cli/kit/record_text.h"
#include "cli/kit/resource_commands.h"
#include "cli/kit/s3_ref.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::Adapter;

// Zero-based position of PHASE both in the headers of newAdapterListCommand and in the cells of
// adapterTableRow: NAME is 0, PLACEMENT 1, PHASE 2. All three places change together when a column
// moves.
constexpr int kPhaseColumn = 2;

// The raw string keeps the trailing backslash and line break of the second example as typed. In an
// ordinary literal that backslash would join the two source lines and vanish from the help.
const char *kCreateLong =
    R"(Host a LoRA adapter on a placement.

From one of your finished training jobs:
  vantor adapter create support-lora --from-training support-run --placement my-qwen

From an uploaded artifact (sha256 mandatory):
  vantor adapter create support-lora --s3 adapters/support.safetensors \
      --sha256 <hex digest> --placement my-qwen

--placement takes one of your own placements (dedicated) or a shared platform lane.
The adapter runs through the pipeline Validating -> Converting ->
AwaitingDeploy -> CanaryGate -> Live; watch it with 'adapter show'.)";

// Filled through the pointers that newAdapterCreateCommand registers and read later by runCreate.
// agent.cpp has a CreateFlags with other fields in the same outer namespace; the unnamed namespace
// keeps the two types apart.
struct CreateFlags {
  std::string file;
  bool dryRun = false;
  std::string fromTraining;
  std::string model;
  std::string store;
  std::string revision;
  std::string s3;
  std::string s3Endpoint;
  std::string sha256;
  std::string placement;
  std::string scale;
  bool noCanary = false;
};

// The adapter the command line describes: the order file (or nothing) with the flags laid over it.
Result<Adapter> buildAdapter(const CreateFlags &flags, const cmdline::CommandRun &run) {
  Adapter adapter;
  // Reading the file assigns the whole record, so it has to come before the flags; done later, it
  // would wipe out what they set.
  if (!flags.file.empty()) {
    VANTOR_TRY_ASSIGN(adapter, readRecordFile<Adapter>(flags.file));
  }
  if (!run.args.empty()) overlay(adapter.name, run.args[0]);
  overlay(adapter.trainingJobRef, flags.fromTraining);
  overlay(adapter.model, flags.model);
  // --store replaces the file's store as a whole, revision included: given without --revision, it
  // leaves the revision blank. --revision is read only here, so it has no effect without --store.
  if (!flags.store.empty()) {
    VANTOR_TRY_ASSIGN(const apitypes::StoreRef ref, forFlag("--store", splitStoreRef(flags.store)));
    adapter.store = apitypes::AdapterStore{ref.store, ref.path, flags.revision};
  }
  // Likewise --s3 replaces the whole s3 block, and --s3-endpoint and --sha256 count only together
  // with it. Sources set earlier stay set; this function does not choose between them.
  if (!flags.s3.empty()) {
    VANTOR_TRY_ASSIGN(const apitypes::S3Ref ref,
                      forFlag("--s3", splitS3(flags.s3, flags.s3Endpoint)));
    adapter.s3 = apitypes::AdapterS3{ref.bucket, ref.key, ref.endpoint, flags.sha256};
  }
  overlay(adapter.placementRef, flags.placement);
  overlay(adapter.scale, flags.scale);
  // Only the opt-out is written. Without --no-canary the field keeps the file's value, or the
  // default of Adapter when there is no file.
  if (flags.noCanary) adapter.canary = false;
  return adapter;
}

std::string phaseOf(const Adapter &adapter) {
  return adapter.status ? orDash(adapter.status->phase) : "-";
}

Status runCreate(const RootOptions &options, const CreateFlags &flags, cmdline::CommandRun &run) {
  // The record is built before a client is requested, so an unreadable file or a malformed --store
  // or --s3 is reported without a server call.
  VANTOR_TRY_ASSIGN(const Adapter adapter, buildAdapter(flags, run));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  if (flags.dryRun) {
    VANTOR_TRY_ASSIGN(const apitypes::AdapterDryRunResult result,
                      client->DryRunAdapter(ctx, adapter));
    return printRecord(options.output, run.out, result);
  }
  VANTOR_TRY_ASSIGN(const Adapter created, client->CreateAdapter(ctx, adapter));
  // The text uses the adapter the server returned, not the one sent, so the phase shown is the
  // server's answer.
  return printRecordOrText(options.output, run.out, created, [](const Adapter &ordered) {
    return fmt::format("adapter {} ordered (phase: {})\n", text::quote(ordered.name),
                       phaseOf(ordered));
  });
}

} // namespace

// PHASE, REVISION and ALIAS all come from status, so a record without one shows "-" in these three
// cells.
TableRow adapterTableRow(const Adapter &adapter) {
  const auto &status = adapter.status;
  return {adapter.name, orDash(adapter.placementRef), phaseOf(adapter),
          status ? orDash(status->revision) : "-", status ? orDash(status->alias) : "-"};
}

std::unique_ptr<cmdline::Command> newAdapterListCommand(RootOptions &options) {
  return pagedResourceListCommand<Adapter>(
      options, "List adapters", &client::Client::ListAdaptersPage, &client::Client::ListAdapters,
      {{"NAME", "PLACEMENT", "PHASE", "REVISION", "ALIAS"}, adapterTableRow, kPhaseColumn});
}

std::unique_ptr<cmdline::Command> newAdapterShowCommand(RootOptions &options) {
  // Designated initialisers must follow the order in which the struct declares its members, or the
  // call does not compile.
  return resourceShowCommand(options,
                             {.use = "show NAME",
                              .aliases = {"get"},
                              .shortHelp = "Show one adapter (pipeline phase, revision, alias)"},
                             &client::Client::GetAdapter);
}

std::unique_ptr<cmdline::Command> newAdapterCreateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "create [NAME]";
  command->shortHelp = "Host an adapter on a placement";
  command->longHelp = kCreateLong;
  command->validateArgs = requireAtMostOneArg;
  // The parser writes through raw pointers into this object after the function has returned. The
  // run handler's copy of the shared pointer keeps it alive; a local CreateFlags would leave those
  // pointers dangling.
  auto f = std::make_shared<CreateFlags>();
  auto &flags = command->flags();
  flags.addString(&f->file, "file", "f", "", "adapter spec file (YAML)");
  flags.addBool(&f->dryRun, "dry-run", "", false,
                "validate and render server-side, create nothing");
  flags.addString(&f->fromTraining, "from-training", "", "",
                  "source: one of your finished training jobs");
  flags.addString(&f->model, "model", "", "",
                  "source: one of your registered models (a PEFT adapter, vantor model list "
                  "--own)");
  flags.addString(&f->store, "store", "", "",
                  "source: an adapter in one of your model stores, STORE:PATH (imported first)");
  flags.addString(&f->revision, "revision", "", "",
                  "revision for --store (HF branch, tag or commit)");
  flags.addString(&f->s3, "s3", "", "", "source: uploaded artifact as bucket/key");
  flags.addString(&f->s3Endpoint, "s3-endpoint", "", "", "S3 endpoint for --s3");
  flags.addString(&f->sha256, "sha256", "", "",
                  "sha256 of the uploaded artifact (required with --s3)");
  flags.addString(&f->placement, "placement", "", "",
                  "placement to ride on (own or shared platform lane)");
  flags.addString(&f->scale, "scale", "", "", "LoRA scale at request time");
  flags.addBool(&f->noCanary, "no-canary", "", false, "disable the cross-talk canary gate");
  command->run = [&options, f](cmdline::CommandRun &run) { return runCreate(options, *f, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newAdapterDeleteCommand(RootOptions &options) {
  return confirmedDeleteCommand(options,
                                {.noun = "adapter",
                                 .shortHelp = "Unhost an adapter (artifact in S3 stays)",
                                 .yesHelp = "confirm the unhosting",
                                 .consequence = "deregisters its border alias"},
                                &client::Client::DeleteAdapter);
}

std::unique_ptr<cmdline::Command> newAdapterCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "adapter";
  group->aliases = {"adapters"};
  group->shortHelp = "Manage hosted LoRA adapters";
  group->add(newAdapterListCommand(options));
  group->add(newAdapterShowCommand(options));
  group->add(newAdapterCreateCommand(options));
  group->add(newAdapterDeleteCommand(options));
  return group;
}

} // namespace vantor::cli
