/*
 * Assembles the train command group and the handlers behind its subcommands. The factories only
 * describe commands: a client is requested when a handler runs, so building the tree needs none.
 * Their closures hold RootOptions by reference, which must therefore outlive the commands, while
 * flag storage for logs and cancel sits in shared pointers that the closures keep alive. Watching
 * is handed to followTraining, and the submit command comes from its own factory.
 */
#include "cli/train/train.h"

#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/confirm.h"
#include "cli/kit/log_flags.h"
#include "cli/kit/output.h"
#include "cli/kit/paging.h"
#include "cli/kit/record_text.h"
#include "cli/train/follow.h"
#include "cli/train/submit.h"

#include <fmt/format.h>

namespace vantor::cli {

namespace {

using apitypes::TrainingJob;

// Position of PHASE counted from 0: NAME 0, BASE 1, CLASS 2, FLAVOR 3, PHASE 4. It has to move
// along with the headers in runList and the cells in trainTableRow.
constexpr int kPhaseColumn = 4;

// Help for `train logs`, kept as a raw literal so that its line breaks show as typed.
const char *kLogsLong =
    R"(Streams the training job's pod log: live while the job runs (-f), or the finished
pod's log as long as the job exists. Once the pods are gone the answer names the S3
location the log was persisted to.

Every line is prefixed with the time the node received it, in your local time zone
(--time-format; "off" for the raw stream).

A distributed job runs one pod per worker; this reads the newest. 'vantor pod list
--training NAME' names them all and 'vantor pod logs POD' reads one.)";

std::string phaseOf(const TrainingJob &job) {
  return job.status ? orDash(job.status->phase) : "-";
}

// The flavor wins when both forms are set. A job with only a GPU class shows class and count, so
// "r9700" with 2 units reads "r9700 x2".
std::string flavorCell(const TrainingJob &job) {
  if (!job.flavor.empty()) return job.flavor;
  if (!job.gpuClass.empty()) return fmt::format("{} x{}", job.gpuClass, job.units);
  return "-";
}

// Gives printList three callbacks: fetch one page for a limit and cursor, walk the jobs into a
// sink, and render a batch as a table. They capture locals by reference, including the client, so
// they must not be kept beyond this call.
Status runList(const RootOptions &options, const PageFlags &pageFlags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  return printList<apitypes::TrainingJobList>(
      options.output, run, pageFlags,
      [&](const Context &ctx, int limit, const std::string &cursor) {
        return client->ListTrainingJobsPage(ctx, client::ListOptions{limit, cursor, {}});
      },
      [&](const Context &ctx, const client::PageSink<TrainingJob> &sink) {
        return client::eachTrainingJob(*client, ctx, sink);
      },
      [&](const std::vector<TrainingJob> &items) {
        // Read once per rendered table, so the ages in its rows are measured against the same
        // moment.
        const auto now = std::chrono::system_clock::now();
        return renderTable(
            run.out, {"NAME", "BASE", "CLASS", "FLAVOR", "PHASE", "PROGRESS", "AGE"},
            tableRows(items, [now](const TrainingJob &job) { return trainTableRow(job, now); }),
            kPhaseColumn);
      });
}

// args[0] exists because oneJobCommand installs requireOneArg, which the other single-job handlers
// rely on too.
Status runShow(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const TrainingJob job, client->GetTrainingJob(cmdContext(run), run.args[0]));
  return printRecord(options.output, run.out, job);
}

// Leaves the confirmation to confirmAndTearDown and passes the cancel request as a callback, so
// nothing in this function contacts the server directly. The last text is the message for a
// completed cancellation.
Status runCancel(const RootOptions &options, bool yes, cmdline::CommandRun &run) {
  const std::string &name = run.args[0];
  return confirmAndTearDown(
      options, yes, run,
      fmt::format("cancelling {} kills the job and frees its capacity", text::quote(name)),
      [&](const client::Client &client, const Context &ctx) {
        return client.CancelTrainingJob(ctx, name);
      },
      fmt::format("training job {} cancelled\n", text::quote(name)));
}

// Passes no interval, so the default from trainPollInterval applies.
Status runWatch(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  return followTraining(*client, cmdContext(run), run.args[0], run.out, run.err);
}

Status runArtifact(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const TrainingJob job, client->GetTrainingJob(cmdContext(run), run.args[0]));
  // A missing artifact is an error, not empty output, so a script can't mistake an unfinished job
  // for a delivered one. The phase in the message tells whether waiting makes sense.
  if (!job.status || !job.status->artifact)
    return failf("no artifact (yet) - phase is {}", phaseOf(job));
  const apitypes::TrainingArtifact &artifact = *job.status->artifact;
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, artifact));
  // true means that the chosen output format has already been written; only otherwise does the
  // plain text follow, so the artifact is never printed twice.
  if (printed) return {};
  return writeText(run.out, artifactText(artifact));
}

// Common base of the commands that take exactly one job name. The caller still has to set `run`.
std::unique_ptr<cmdline::Command> oneJobCommand(std::string use, std::string shortHelp) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = std::move(use);
  command->shortHelp = std::move(shortHelp);
  command->validateArgs = requireOneArg;
  return command;
}

} // namespace

// The cells must stay in the order of the headers in runList, as nothing here ties a value to its
// column name. `now` is passed in, so the age depends on the arguments alone.
TableRow trainTableRow(const TrainingJob &job, std::chrono::system_clock::time_point now) {
  return {job.name,     orDash(job.baseModel), orDash(job.class_),          flavorCell(job),
          phaseOf(job), trainProgress(job),    ageSince(job.createdAt, now)};
}

std::string artifactText(const apitypes::TrainingArtifact &artifact) {
  // Without an endpoint the " @ " separator goes too, and the location ends with the key.
  const std::string endpoint = artifact.s3.endpoint.empty() ? "" : " @ " + artifact.s3.endpoint;
  return fmt::format("s3://{}/{}{}\nsha256: {}\n", artifact.s3.bucket, artifact.s3.key, endpoint,
                     artifact.sha256);
}

std::unique_ptr<cmdline::Command> newTrainListCommand(RootOptions &options) {
  return pagedListCommand("List training jobs",
                          [&options](const PageFlags &pageFlags, cmdline::CommandRun &run) {
                            return runList(options, pageFlags, run);
                          });
}

std::unique_ptr<cmdline::Command> newTrainShowCommand(RootOptions &options) {
  auto command = oneJobCommand("show NAME", "Show one training job");
  command->aliases = {"get"};
  command->run = [&options](cmdline::CommandRun &run) { return runShow(options, run); };
  return command;
}

// The LogFlags object is shared between the parser, which fills it, and the closure, which reads
// it when the command runs.
std::unique_ptr<cmdline::Command> newTrainLogsCommand(RootOptions &options) {
  auto command =
      oneJobCommand("logs NAME", "Stream the log of the job's newest worker (live with -f)");
  command->longHelp = kLogsLong;
  auto flags = std::make_shared<LogFlags>();
  flags->addTo(*command);
  command->run = [&options, flags](cmdline::CommandRun &run) {
    const std::string name = run.args[0];
    return flags->stream(
        run, [&](const Context &ctx, const client::PodLogOptions &o) -> Result<client::LogStream> {
          // Requested inside the callback, so a failure to get a client is reported as a failure
          // to open the stream.
          VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
          return client->StreamTrainingLog(ctx, name, o);
        });
  };
  return command;
}

std::unique_ptr<cmdline::Command> newTrainCancelCommand(RootOptions &options) {
  auto command = oneJobCommand("cancel NAME", "Cancel a job and remove it (artifacts in S3 stay)");
  // Lives on the heap because the parser writes to it after this function has returned; the
  // closure reads it at run time, when --yes has been parsed.
  auto yes = std::make_shared<bool>(false);
  command->flags().addBool(yes.get(), "yes", "", false, "confirm the cancellation");
  command->run = [&options, yes](cmdline::CommandRun &run) {
    return runCancel(options, *yes, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newTrainWatchCommand(RootOptions &options) {
  auto command = oneJobCommand("watch NAME", "Follow a running job until it finishes (poll)");
  command->run = [&options](cmdline::CommandRun &run) { return runWatch(options, run); };
  return command;
}

std::unique_ptr<cmdline::Command> newTrainArtifactCommand(RootOptions &options) {
  auto command =
      oneJobCommand("artifact NAME", "Print the delivered adapter artifact (S3 location + sha256)");
  command->run = [&options](cmdline::CommandRun &run) { return runArtifact(options, run); };
  return command;
}

// Builds the parent command and hands it ownership of each subcommand. The group sets no `run` of
// its own, and a new subcommand becomes reachable only once it is added here.
std::unique_ptr<cmdline::Command> newTrainCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "train";
  group->aliases = {"training", "trainings"};
  group->shortHelp = "Manage training jobs (LoRA adapter runs)";
  group->add(newTrainListCommand(options));
  group->add(newTrainShowCommand(options));
  group->add(newTrainSubmitCommand(options));
  group->add(newTrainLogsCommand(options));
  group->add(newTrainCancelCommand(options));
  group->add(newTrainWatchCommand(options));
  group->add(newTrainArtifactCommand(options));
  return group;
}

} // namespace vantor::cli
