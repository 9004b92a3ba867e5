/*
 * Builds the `logs NAME` command, which streams a placement's engine log. The flags live in a
 * shared block that the parser fills and the run callback reads later. That callback hands the
 * general log flags a function that opens the stream; the function receives the common pod log
 * options, widens them to placement options, adds the replica if one was given and asks the client
 * for the stream.
 */
#include "cli/placement/logs.h"

#include "cli/kit/args.h"
#include "cli/kit/log_flags.h"

namespace vantor::cli {

namespace {

const char *kPlacementLogsLong =
    "Streams your engine container: live with -f, otherwise what exists now. While the model\n"
    "is still being downloaded into the store the download is the log; once the engine runs,\n"
    "the engine is.\n"
    "\n"
    "--previous shows the last run that died (crash loops), --container picks explicitly\n"
    "(main, storage-initializer), --replica picks the pod when the placement runs several.\n"
    "This is the short way to the newest pod; 'vantor pod list --placement NAME' and 'vantor\n"
    "pod logs POD' reach the others.\n"
    "\n"
    "Which pod and container the stream reads, and what window it can cover, go to stderr, so\n"
    "stdout stays a clean log. Adapters have no log of their own: they ride on a lane shared\n"
    "with other tenants.\n"
    "\n"
    "Once no pod is left (the placement failed, ended, was deleted or restarted with new\n"
    "values) the answer is the kept snapshot of the engine's last 50 lines; stderr then says\n"
    "\"snapshot\" and when it was taken.";

// The log flags plus --replica, sent only when given on the command line.
struct PlacementLogFlags {
  LogFlags log;
  std::int64_t replica = 0;
};

} // namespace

std::unique_ptr<cmdline::Command> newPlacementLogsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "logs NAME";
  command->shortHelp = "Stream the engine log of a dedicated placement (live with -f)";
  command->longHelp = kPlacementLogsLong;
  command->validateArgs = requireOneArg;
  // Shared ownership is needed because the flag registration keeps a raw pointer to `replica`
  // while this function returns; the copy captured by the run callback keeps the block alive.
  auto flags = std::make_shared<PlacementLogFlags>();
  flags->log.addTo(*command);
  command->flags().addInt64(&flags->replica, "replica", "", 0,
                            "engine pod index when the placement runs several replicas "
                            "(default: newest pod)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    const std::string name = run.args[0];
    // The value alone can't tell an explicit `--replica 0` from no flag, since both leave 0; only
    // the first may select pod 0.
    const bool replicaGiven = run.command.flagChanged("replica");
    return flags->log.stream(
        run, [&](const Context &ctx, const client::PodLogOptions &o) -> Result<client::LogStream> {
          VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
          client::PlacementLogOptions placement;
          // Assigns just the base part, so every common option carries over and `replica` stays
          // unset unless the next line fills it.
          static_cast<client::PodLogOptions &>(placement) = o;
          if (replicaGiven) placement.replica = flags->replica;
          return client->StreamPlacementLogs(ctx, name, placement);
        });
  };
  return command;
}

} // namespace vantor::cli
