/*
 * Builds one TrainingJob from a spec file and flags, then sends it either as a dry run or as a
 * submission that is followed unless detached. registerFlags binds the members of a SubmitFlags to
 * the parser; at run time splitWords separates the name from the container arguments and buildJob
 * lays the flags over the file. Both finish before a client is requested, so a malformed reference
 * or time ends the command without a submission. Empty strings and zeros mostly stand for "not
 * given"; the container flags instead ask the parser whether they were set.
 */
#include "cli/train/submit.h"

#include "apitypes/yaml_writer.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/kit/output.h"
#include "cli/kit/record_file.h"
#include "cli/kit/room_flags.h"
#include "cli/kit/s3_ref.h"
#include "cli/kit/serving_flags.h"
#include "cli/kit/unit_flags.h"
#include "cli/train/follow.h"
#include "cmdline/shadowing.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantor::cli {

namespace {

using apitypes::TrainingJob;

// A raw literal, so line breaks and backslashes reach the help as typed. The 15s named here
// repeats the default poll interval in follow.cpp; change the two together.
const char *kSubmitLong =
    R"(Submit a training run from a spec file (vantor train submit -f training.yaml) or
from flags; S3 references are written as bucket/key.

The platform LoRA script:
  vantor train submit support-lora --base-model Qwen/Qwen3-8B --flavor r9700-1 \
      --data datasets/support/ --dest adapters/support-lora.safetensors \
      --epochs 3 --rank 16

Your own training image, digest-pinned; everything after -- is passed to it verbatim:
  vantor train submit ddp-run --workers 2 \
      --image registry.example.com/train@sha256:<digest> --timeout 6h \
      -- python train.py --epochs 3

With --workers above 1 the job is distributed: the platform sets VANTOR_WORKER_INDEX,
NUM_WORKERS, MASTER_ADDR, MASTER_PORT and GPUS_PER_WORKER in every worker.

Without --detach the command follows the run (poll every 15s) until it succeeds or
fails. --dry-run validates server-side and prints what would be created.
--class is deprecated: the class is derived from --workers.)";

// The parser writes through pointers to these members, so the object must keep its address for as
// long as the command can run. newTrainSubmitCommand therefore holds it in a shared pointer.
struct SubmitFlags {
  std::string file;
  bool dryRun = false;
  bool detach = false;
  std::string baseModel;
  // The trailing underscore is needed because `class` is a keyword.
  std::string class_;
  std::int32_t workers = 0;
  std::string image;
  std::vector<std::string> command;
  std::vector<std::string> env;
  std::vector<std::string> secrets;
  std::string timeout;
  std::string flavor;
  // Set by registerFlags and dereferenced by buildJob without a check, so registration has to come
  // first.
  std::shared_ptr<RoomFlags> room;
  std::string gpuClass;
  std::int32_t units = 0;
  std::string data;
  std::string dest;
  std::string s3Endpoint;
  std::string start;
  std::string end;
  std::int32_t epochs = 0;
  std::string learningRate;
  std::int32_t maxLen = 0;
  std::int32_t rank = 0;
  std::int32_t alpha = 0;
  std::int32_t gradAccum = 0;
  std::string canary;
  std::string dataStore;
  // The STORE:PATH to publish to, not an output format: this command's --output hides the global
  // option of that name.
  std::string output;
  std::string fallback;
};

// The words of a run: the optional NAME and, when "--" was given, the container arguments.
struct SubmitWords {
  std::string name;
  // Being optional, it tells a missing "--" from one with nothing after it: the first leaves the
  // file's arguments alone, the second replaces them with an empty list.
  std::optional<std::vector<std::string>> containerArgs;
};

// For `ddp-run -- python train.py` the parser delivers three words and argsLenAtDash 1, so the
// name becomes "ddp-run" and the container arguments become "python" and "train.py". With "--" in
// front of everything the index is 0 and the name stays empty.
Result<SubmitWords> splitWords(const cmdline::CommandRun &run) {
  std::vector<std::string> positional = run.args;
  SubmitWords words;
  // A negative index means that no "--" was given.
  if (run.argsLenAtDash >= 0) {
    // The clamp keeps the iterator inside the vector should the index exceed the number of words.
    const auto dash =
        positional.begin() + std::min<std::ptrdiff_t>(run.argsLenAtDash, std::ssize(positional));
    // Copy first, then erase: the erase destroys these words and invalidates `dash`.
    words.containerArgs.emplace(dash, positional.end());
    positional.erase(dash, positional.end());
  }
  // Counted after the cut, so container arguments never trip the limit of one name.
  if (positional.size() > 1)
    return fail("at most one NAME argument (container arguments go after --)");
  if (!positional.empty()) words.name = positional.front();
  return words;
}

// Lays the storage references over the job and stops at the first one that doesn't parse. Fields
// whose flag is empty keep what the file gave; --data and --dest share the one --s3-endpoint.
Status applyReferences(const SubmitFlags &flags, TrainingJob &job) {
  if (!flags.data.empty()) {
    VANTOR_TRY_ASSIGN(job.data, forFlag("--data", splitS3(flags.data, flags.s3Endpoint)));
  }
  if (!flags.dest.empty()) {
    VANTOR_TRY_ASSIGN(job.output, forFlag("--dest", splitS3(flags.dest, flags.s3Endpoint)));
  }
  if (!flags.dataStore.empty()) {
    VANTOR_TRY_ASSIGN(job.dataStore, forFlag("--data-store", splitStoreRef(flags.dataStore)));
  }
  if (!flags.output.empty()) {
    // Starts from an empty record, so --output replaces the file's whole publish block: a fallback
    // from the file is gone unless --fallback is given as well.
    apitypes::TrainingPublish publish;
    VANTOR_TRY_ASSIGN(publish.primary, forFlag("--output", splitStoreRef(flags.output)));
    job.publish = std::move(publish);
  }
  if (!flags.fallback.empty()) {
    // Also guards the dereference below: with --output given, job.publish has just been filled. A
    // publish block from the file alone does not satisfy this check.
    if (flags.output.empty()) return fail("--fallback needs --output (the primary store)");
    VANTOR_TRY_ASSIGN(job.publish->fallback, forFlag("--fallback", splitStoreRef(flags.fallback)));
  }
  return {};
}

// Asks whether a flag was set instead of whether its value is empty, so an explicit empty value
// still overrides the file. `--image ""` on a file with an image, for example, clears it and ends
// in the error below.
Status applyContainer(const SubmitFlags &flags, const cmdline::Command &command,
                      const SubmitWords &words, TrainingJob &job) {
  const bool imageGiven = command.flagChanged("image");
  const bool envGiven = command.flagChanged("env");
  const bool secretsGiven = command.flagChanged("secret");
  const bool commandGiven = command.flagChanged("command");
  // Without this return, a job for the platform script would get an empty container and fail the
  // image check.
  if (!imageGiven && !envGiven && !secretsGiven && !commandGiven && !words.containerArgs) return {};
  // Extends the file's container when there is one, so a single flag keeps its other fields.
  apitypes::Container &container = job.container ? *job.container : job.container.emplace();
  if (imageGiven) container.image = flags.image;
  if (envGiven) {
    VANTOR_TRY_ASSIGN(container.env, parseEnv(flags.env));
  }
  // Lists are replaced as a whole, not merged: one --secret drops those the file named.
  if (secretsGiven) container.secretRefs = flags.secrets;
  if (commandGiven) container.command = flags.command;
  if (words.containerArgs) container.args = *words.containerArgs;
  // Checked after the overlay, so the image may come from the file: a spec with an image plus `--
  // python train.py` passes.
  if (container.image.empty()) {
    return fail("--image is required with container arguments/env/secrets (the training image, "
                "digest-pinned)");
  }
  return {};
}

// Puts the flag's name in front of the parser's message, since --start and --end share this path
// and the message alone need not tell which one was wrong. The original error stays wrapped
// inside.
Result<Timestamp> windowTime(std::string_view flag, std::string_view value) {
  auto parsed = parseRFC3339(value);
  if (!parsed) {
    return fail(Error::wrap(fmt::format("{}: {} (want RFC3339)", flag, parsed.error().message()),
                            parsed.error()));
  }
  return *parsed;
}

Status applySchedule(const SubmitFlags &flags, TrainingJob &job) {
  // Returning early keeps a job without a window free of an empty schedule.
  if (flags.start.empty() && flags.end.empty()) return {};
  // Extends a window the order file gave, so a single flag keeps the file's other end.
  apitypes::Schedule &schedule = job.schedule ? *job.schedule : job.schedule.emplace();
  if (!flags.start.empty()) {
    VANTOR_TRY_ASSIGN(schedule.startTime, windowTime("--start", flags.start));
  }
  if (!flags.end.empty()) {
    VANTOR_TRY_ASSIGN(schedule.endTime, windowTime("--end", flags.end));
  }
  return {};
}

void applyTraining(const SubmitFlags &flags, TrainingJob &job) {
  // Zero and empty mean "not given" here, so `--epochs 0` on its own changes nothing and adds no
  // training block to the job.
  const bool any = flags.epochs != 0 || !flags.learningRate.empty() || flags.maxLen != 0 ||
                   flags.rank != 0 || flags.alpha != 0 || flags.gradAccum != 0;
  if (!any) return;
  apitypes::TrainingParams &params = job.training ? *job.training : job.training.emplace();
  overlay(params.epochs, flags.epochs);
  overlay(params.learningRate, flags.learningRate);
  overlay(params.maxLen, flags.maxLen);
  overlay(params.rank, flags.rank);
  overlay(params.alpha, flags.alpha);
  overlay(params.gradAccum, flags.gradAccum);
}

// The job the command line describes: the order file (or nothing) with the flags laid over it.
Result<TrainingJob> buildJob(const SubmitFlags &flags, const cmdline::Command &command,
                             const SubmitWords &words) {
  // The file has to be read first: its record replaces the whole job, so a flag applied earlier
  // would be lost. The first step that fails ends the build, and no partly filled job is returned.
  TrainingJob job;
  if (!flags.file.empty()) {
    VANTOR_TRY_ASSIGN(job, readRecordFile<TrainingJob>(flags.file));
  }
  overlay(job.name, words.name);
  overlay(job.baseModel, flags.baseModel);
  overlay(job.class_, flags.class_);
  overlay(job.flavor, flags.flavor);
  flags.room->applyTo(job.reservation, job.sizes);
  overlay(job.gpuClass, flags.gpuClass);
  overlay(job.units, flags.units);
  VANTOR_TRY(applyReferences(flags, job));
  overlay(job.canary, flags.canary);
  overlay(job.workers, flags.workers);
  overlay(job.timeout, flags.timeout);
  VANTOR_TRY(applyContainer(flags, command, words, job));
  VANTOR_TRY(applySchedule(flags, job));
  applyTraining(flags, job);
  return job;
}

// Runs the command in a fixed order: split the words, build the job, get a client, then dry-run or
// submit. The dry run returns before the submit call is reached.
Status runSubmit(const RootOptions &options, const SubmitFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const SubmitWords words, splitWords(run));
  VANTOR_TRY_ASSIGN(const TrainingJob job, buildJob(flags, run.command, words));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);
  if (flags.dryRun) {
    VANTOR_TRY_ASSIGN(const apitypes::TrainingDryRunResult result,
                      client->DryRunTrainingJob(ctx, job));
    // Written as YAML in every case, because --output names a store in this command and can't
    // select a format.
    return writeOutput(run.out, apitypes::writeYAML(apitypes::toJson(result)));
  }
  VANTOR_TRY_ASSIGN(const TrainingJob submitted, client->SubmitTrainingJob(ctx, job));
  // The reply may carry no status or an empty phase; "-" stands in for both.
  const std::string phase =
      submitted.status && !submitted.status->phase.empty() ? submitted.status->phase : "-";
  VANTOR_TRY(writeText(run.out, fmt::format("training job {} submitted (phase: {})\n",
                                            text::quote(submitted.name), phase)));
  if (flags.detach) return {};
  // Follows the name from the server's reply, which also covers a job that was given no NAME on
  // the command line. The context is the one the submission used.
  return followTraining(*client, ctx, submitted.name, run.out, run.err);
}

// Binds each flag to a member of `f`, with empty or zero defaults that the apply functions read as
// "not given". A different default would look like user input and override the spec file.
void registerFlags(cmdline::Command &command, SubmitFlags &f) {
  auto &flags = command.flags();
  flags.addString(&f.file, "file", "f", "", "training spec file (YAML)");
  flags.addBool(&f.dryRun, "dry-run", "", false, "validate and render server-side, create nothing");
  flags.addBool(&f.detach, "detach", "", false, "return after submit instead of following the run");
  flags.addString(&f.baseModel, "base-model", "", "", "model being tuned");
  flags
      .addString(&f.class_, "class", "", "",
                 "DEPRECATED: training class shared, dedicated, cluster - derived from --workers")
      .deprecated = "the class is derived from --workers (cluster when > 1, else dedicated)";
  // The default is 0, not the 1 in the help text, so an absent flag can be told from a chosen
  // count.
  flags.addInt32(&f.workers, "workers", "", 0,
                 "containers in the distributed job (default 1; each books the flavor once)");
  flags.addString(&f.image, "image", "", "",
                  "your training image, digest-pinned (repo@sha256:...); everything after -- "
                  "becomes its arguments. Omit for the platform LoRA script");
  flags.addStringArray(&f.command, "command", "", {},
                       "entrypoint override of --image (repeat per argv element)");
  flags.addStringArray(&f.env, "env", "", {},
                       "plain environment variable KEY=VALUE for the container (repeatable)");
  flags.addStringArray(&f.secrets, "secret", "", {},
                       "workspace secret NAME whose keys become environment variables "
                       "(repeatable; vantor secret create)");
  flags.addString(&f.timeout, "timeout", "", "",
                  "hard run limit as a duration such as 6h or 90m (default: schedule end or "
                  "platform maximum)");
  flags.addString(&f.flavor, "flavor", "", "",
                  "whole-card capacity flavor, e.g. r9700-1 or r9700-2 (vantor flavor list)");
  // Stores the shared room flags that buildJob later applies to the reservation and sizes; this
  // command leaves slices off.
  f.room = addRoomFlags(command, /*allowSlices=*/false);
  addDeprecatedUnitFlags(flags, f.gpuClass, f.units);
  flags.addString(&f.data, "data", "", "", "training dataset: bucket/key-prefix");
  flags.addString(&f.dest, "dest", "", "", "artifact destination: bucket/key");
  flags.addString(&f.s3Endpoint, "s3-endpoint", "", "", "S3 endpoint for --data/--dest");
  flags.addString(&f.start, "start", "", "", "window start (RFC3339)");
  flags.addString(&f.end, "end", "", "", "window end / hard deadline (RFC3339)");
  flags.addInt32(&f.epochs, "epochs", "", 0, "training epochs");
  flags.addString(&f.learningRate, "learning-rate", "", "", "learning rate, e.g. 1.0e-4");
  flags.addInt32(&f.maxLen, "max-len", "", 0, "max rendered sample length (tokens)");
  flags.addInt32(&f.rank, "rank", "", 0, "LoRA rank (r)");
  flags.addInt32(&f.alpha, "alpha", "", 0, "LoRA alpha");
  flags.addInt32(&f.gradAccum, "grad-accum", "", 0, "gradient accumulation steps");
  flags.addString(&f.canary, "canary", "", "", "canary injection: auto (default) or none");
  flags.addString(&f.dataStore, "data-store", "", "",
                  "training data in one of your model stores: STORE:PATH (instead of --data)");
  // Takes the name of the global output option, which is therefore not available here.
  flags.addString(&f.output, "output", "", "",
                  "publish the artifact to one of your stores: STORE:PATH (HF: STORE:org/repo; "
                  "instead of --dest). Your process writes to $VANTOR_OUTPUT_PATH");
  // Marks the redefinition of "output" for the command-line layer through its shadowing
  // annotation.
  command.annotations[cmdline::kShadowsAnnotation] = "output";
  flags.addString(&f.fallback, "fallback", "", "",
                  "second store when --output refuses the artifact: STORE:PATH");
}

} // namespace

std::unique_ptr<cmdline::Command> newTrainSubmitCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "submit [NAME] [flags] [-- CONTAINER ARGS...]";
  command->shortHelp = "Submit a training job";
  command->longHelp = kSubmitLong;
  // Any count is accepted here because words after "--" are unlimited; splitWords enforces the
  // limit on the words before it.
  command->validateArgs = cmdline::args::any();
  auto flags = std::make_shared<SubmitFlags>();
  registerFlags(*command, *flags);
  // Capturing the shared pointer by value keeps the flag storage alive after this function
  // returns. `options` is captured by reference and must outlive the command.
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runSubmit(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
