/*
 * Builds the `pod` command group and implements two of its subcommands, list and logs; the other
 * six come from factories declared in sibling headers. A factory only describes its command, and
 * the work sits in a run lambda that holds the root options by reference and the parsed flags
 * through a shared pointer. RootOptions therefore has to outlive the command tree. Listing hands
 * printList a page fetcher, a full walk and a table renderer, while logs hands LogFlags a function
 * that opens the stream. Both ask options.client() for a client only when the command runs.
 */
#include "cli/pod/pod.h"

#include "base/terminal_text.h"
#include "cli/kit/args.h"
#include "cli/kit/log_flags.h"
#include "cli/kit/output.h"
#include "cli/kit/paging.h"
#include "cli/kit/record_text.h"
#include "cli/kit/table.h"
#include "cli/pod/cp.h"
#include "cli/pod/exec.h"
#include "cli/pod/metrics.h"
#include "cli/pod/port_forward.h"
#include "cli/pod/tunnel.h"

#include <fmt/ostream.h>

namespace vantor::cli {

namespace {

using apitypes::Pod;

// Zero-based position of PHASE in podTableHeaders (NAME 0, ORDER 1, ROLE 2, PHASE 3). renderTable
// receives it as a bare number, so moving a column means changing it here too.
constexpr int kPhaseColumn = 3;

const char *kListLong =
    "Lists the pods your own orders run: one per replica of a placement, one per worker of a\n"
    "training job. The pod name is the argument to 'vantor pod logs'.\n"
    "\n"
    "GPU MEM is what the pod's cards actually hold against what its order booked; \"-\" when\n"
    "there is nothing to measure or the card source was silent, never 0. 'vantor pod metrics\n"
    "POD' breaks it down per card and adds CPU, RAM and network.\n"
    "\n"
    "Pod names are ephemeral: a restart, an update or a re-materialization replaces them, so\n"
    "list before you read. Platform-internal pods (a lane's router, the platform's own\n"
    "services) and shared platform lanes are not listed and cannot be read.";

const char *kLogsLong =
    "Streams the log of one pod of your own orders (the engine of a placement or a training\n"
    "worker); its name comes from 'vantor pod list'.\n"
    "\n"
    "Every line is prefixed with the time the node received it, in your local time zone\n"
    "(--time-format, or logTimeFormat in the config file; \"off\" gives the raw stream).\n"
    "Warnings and errors are highlighted at a terminal; --color=always keeps that through a\n"
    "pager:\n"
    "    vantor pod logs POD --color=always | less -R\n"
    "\n"
    "What you can read is a WINDOW, not a history: the node keeps the running pod's container\n"
    "log and drops the oldest part as it grows, and nothing survives the pod. The window is\n"
    "printed to stderr with every call. To keep a log, stream it out yourself: vantor pod logs\n"
    "POD -f > engine.log";

// Why pods are not running goes to standard error, after the table and never into it.
void printPodMessages(std::ostream &err, const std::vector<Pod> &pods) {
  for (const Pod &pod : pods) {
    // Pods with an empty message add no line, so a list without messages writes nothing to
    // standard error.
    if (!pod.message.empty())
      fmt::print(err, "{}: {}\n", text::terminalSafe(pod.name), text::terminalSafe(pod.message));
  }
}

// The three lambdas capture this function's locals by reference, so printList must be done with
// them when it returns.
Status runList(const RootOptions &options, const client::PodListOptions &selectors,
               const PageFlags &pageFlags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  return printList<apitypes::PodList>(
      options.output, run, pageFlags,
      [&](const Context &ctx, int limit, const std::string &cursor) {
        // The selectors travel with every page request, so a page fetched by cursor is filtered
        // like the first one.
        return client->ListPodsPage(ctx, selectors, client::ListOptions{limit, cursor, {}});
      },
      [&](const Context &ctx, const client::PageSink<Pod> &sink) {
        return client::eachPod(*client, ctx, selectors, sink);
      },
      [&](const std::vector<Pod> &pods) -> Status {
        // One clock reading serves the whole table, so the ages of all rows are measured against
        // the same instant.
        const auto now = std::chrono::system_clock::now();
        // A failed render returns from here, and the messages below are then not printed.
        VANTOR_TRY(
            renderTable(run.out, podTableHeaders(),
                        tableRows(pods, [now](const Pod &pod) { return podTableRow(pod, now); }),
                        kPhaseColumn));
        // Standard output is buffered apart from standard error. Without this flush the messages
        // could show up above the table when both go to one terminal.
        run.out.flush();
        printPodMessages(run.err, pods);
        return {};
      });
}

} // namespace

std::vector<std::string> podTableHeaders() {
  return {"NAME", "ORDER", "ROLE", "PHASE", "READY", "RESTARTS", "GPU MEM", "AGE"};
}

// The cells must keep the order and number of podTableHeaders. A pod that is being terminated
// shows that in place of its phase: phase "Running" with `terminating` set prints "Terminating".
// Passing `now` in keeps the row free of any clock reading of its own.
std::vector<std::string> podTableRow(const Pod &pod, std::chrono::system_clock::time_point now) {
  return {pod.name,
          pod.owner.name,
          pod.role,
          pod.terminating ? "Terminating" : orDash(pod.phase),
          orDash(pod.ready),
          std::to_string(pod.restarts),
          podGPUSummary(pod.gpu),
          ageSince(pod.createdAt, now)};
}

std::unique_ptr<cmdline::Command> newPodListCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "list";
  command->aliases = {"ls"};
  command->shortHelp = "List the pods of your placements and training jobs";
  command->longHelp = kListLong;
  command->validateArgs = cmdline::args::none();
  // Shared because two users need the same object after this function returns: the flag parser
  // writes through the raw pointers registered below, and the run lambda reads the result.
  auto selectors = std::make_shared<client::PodListOptions>();
  command->flags().addString(&selectors->placement, "placement", "", "",
                             "only the pods of this placement");
  command->flags().addString(&selectors->training, "training", "", "",
                             "only the pods of this training job");
  const std::shared_ptr<PageFlags> pageFlags = addPageFlags(*command);
  command->run = [&options, selectors, pageFlags](cmdline::CommandRun &run) {
    return runList(options, *selectors, *pageFlags, run);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newPodLogsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "logs POD";
  command->shortHelp = "Stream the log of one pod (live with -f)";
  command->longHelp = kLogsLong;
  command->validateArgs = requireOneArg;
  // Held by the run lambda as well, which keeps the flag targets alive as long as the command.
  auto flags = std::make_shared<LogFlags>();
  flags->addTo(*command);
  command->run = [&options, flags](cmdline::CommandRun &run) {
    // Indexing relies on requireOneArg having passed. The copy lives until stream() returns, which
    // covers the opener's capture by reference.
    const std::string pod = run.args[0];
    // The opener is passed instead of an open stream, so LogFlags supplies the context and the log
    // options for the connection. A client that can't be built comes back as the opener's error,
    // on the same path as a failed request.
    return flags->stream(
        run, [&](const Context &ctx, const client::PodLogOptions &o) -> Result<client::LogStream> {
          VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
          return client->StreamPodLogs(ctx, pod, o);
        });
  };
  return command;
}

std::unique_ptr<cmdline::Command> newPodCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "pod";
  group->aliases = {"pods"};
  group->shortHelp = "Inspect the pods your orders run";
  // Order: list, logs, metrics, exec, shell, cp, tunnel, port-forward.
  group->add(newPodListCommand(options));
  group->add(newPodLogsCommand(options));
  group->add(newPodMetricsCommand(options));
  group->add(newPodExecCommand(options));
  group->add(newPodShellCommand(options));
  group->add(newPodCpCommand(options));
  group->add(newPodTunnelCommand(options));
  group->add(newPodPortForwardCommand(options));
  return group;
}

} // namespace vantor::cli
