#include "base/environment.h"
#include "base/error_text.h"
#include "base/signals.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/billing/batch.h"
#include "cli/billing/reservation.h"
#include "cli/billing/usage.h"
#include "cli/catalog/adapter.h"
#include "cli/catalog/agent.h"
#include "cli/catalog/engine.h"
#include "cli/catalog/examples.h"
#include "cli/catalog/flavor.h"
#include "cli/catalog/gpuclass.h"
#include "cli/catalog/model.h"
#include "cli/catalog/model_store.h"
#include "cli/data/data.h"
#include "cli/identity/access.h"
#include "cli/identity/admin.h"
#include "cli/identity/control_token.h"
#include "cli/identity/credential.h"
#include "cli/identity/domain.h"
#include "cli/identity/history.h"
#include "cli/identity/key.h"
#include "cli/identity/login.h"
#include "cli/identity/secret.h"
#include "cli/identity/workspace.h"
#include "cli/kit/config.h"
#include "cli/kit/options.h"
#include "cli/placement/placement.h"
#include "cli/pod/pod.h"
#include "cli/stack/describe.h"
#include "cli/stack/stack.h"
#include "cli/tools/completion.h"
#include "cli/tools/doctor.h"
#include "cli/tools/mcp.h"
#include "cli/tools/update.h"
#include "cli/tools/update_check.h"
#include "cli/tools/version.h"
#include "cli/train/train.h"
#include "jq/filter.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>

namespace vantor::cli {

namespace {

const char *kRootLong = "vantor talks to the Vantor AI API: order model placements,\n"
                        "inspect their state, and tear them down - without kubectl.";

void addGlobalFlags(cmdline::Command &root, RootOptions &options) {
  auto &flags = root.persistentFlags();
  flags.addString(&options.server, "server", "", "", "API server URL (default: active context)");
  flags.addString(&options.token, "token", "", "", "API token (default: active context)");
  flags.addString(&options.context, "context", "", "", "named context from the config file");
  flags.addString(&options.certificateAuthority, "certificate-authority", "", "",
                  "PEM file of the certificate authorities to trust (default: the context's, "
                  "then SSL_CERT_FILE / SSL_CERT_DIR, then the system's)");
  flags.addString(&options.output.name, "output", "o", "table", "output format: table, json, yaml");
  flags.addString(&options.jq, "jq", "", "",
                  "filter the JSON output through a jq expression (implies -o json; string "
                  "results print raw, like jq -r)");
  flags.addBool(&options.verbose, "verbose", "v", false,
                "log every API call (method, path, status, request ID) to stderr and show error "
                "codes");
  flags.addString(&options.idempotencyKey, "idempotency-key", "", "",
                  "Idempotency-Key for this command's create: running the SAME command again "
                  "with the same key returns what the first run ordered instead of ordering "
                  "twice (24 h)");
}

// The commands that print no records (streams, sessions, sentences, local set-up): -o json
// changes nothing there, so --jq is refused instead of ignored. A new command of that kind may
// set kNoRecordsAnnotation itself.
constexpr std::array kCommandsWithoutRecords = {
    "login",
    "placement delete",
    "placement logs",
    "placement status",
    "pod logs",
    "pod exec",
    "pod shell",
    "pod port-forward",
    "pod tunnel",
    "pod cp",
    "train submit",
    "train cancel",
    "train logs",
    "train watch",
    "adapter delete",
    "agent delete",
    "key delete",
    "control-token delete",
    "model delete",
    "model-store delete",
    "credential delete",
    "secret delete",
    "domain unbind",
    "reservation delete",
    "data",
    "mcp",
    "batch cancel",
    "admin",
    "doctor",
    "version",
};

void markCommandsWithoutRecords(cmdline::Command &root) {
  for (const std::string_view path : kCommandsWithoutRecords) {
    cmdline::Command *command = &root;
    for (const std::string &word : text::fields(path)) {
      command = command == nullptr ? nullptr : command->find(word);
    }
    if (command != nullptr) command->annotations[kNoRecordsAnnotation] = "true";
  }
}

// Checks and compiles --jq before the command sends anything; --jq means -o json.
Status prepareJq(RootOptions &options, cmdline::CommandRun &run) {
  if (!run.command.flagChanged("jq")) return {};
  if (options.jq.empty()) return fail("--jq needs an expression (for everything: --jq .)");
  if (markedUpTheTree(run.command, kNoRecordsAnnotation)) {
    return failf("--jq filters printed records, and {} prints none",
                 text::quote(run.command.commandPath()));
  }
  if (run.command.flagChanged("output") && options.output.name != "json") {
    return failf("--jq prints JSON; it does not combine with -o {}", options.output.name);
  }
  VANTOR_TRY_ASSIGN(options.output.jq, jq::Filter::compile(options.jq, run.err));
  options.output.name = "json";
  return {};
}

} // namespace

void describeAPIError(std::ostream &out, const Error &error, bool verbose) {
  const client::ApiError *api = client::asError(error);
  if (api == nullptr) return;
  // Every part comes from the server.
  std::string lines;
  if (!verbose) {
    if (api->statusCode >= 500 && !api->requestId.empty()) {
      lines += fmt::format("  request ID: {} (name it when reporting this)\n", api->requestId);
    }
  } else {
    if (!api->code.empty()) lines += fmt::format("  code: {}\n", api->code);
    for (const auto &detail : api->details) {
      lines += fmt::format("  field {}: {} {}\n", detail.field, detail.reason, detail.message);
    }
    if (!api->requestId.empty()) lines += fmt::format("  request ID: {}\n", api->requestId);
  }
  out << text::terminalSafe(lines);
}

std::string listUse(const cmdline::Command &command) {
  std::vector<std::string> taken;
  for (const std::string &word : text::fields(command.use)) {
    if (word == "[flags]" || text::hasPrefix(word, "[--") || word == "--") break;
    taken.push_back(word);
  }
  return taken.empty() ? command.name() : text::join(taken, " ");
}

std::size_t usePad(const cmdline::Command &command) {
  std::size_t pad = 11;
  if (command.parent() == nullptr) return pad;
  for (const auto &sibling : command.parent()->commands()) {
    if (sibling->isAvailable() || sibling->name() == "help") {
      pad = std::max(pad, listUse(*sibling).size());
    }
  }
  return pad;
}

std::unique_ptr<cmdline::Command> NewRootCommand(RootOptions &options) {
  auto root = std::make_unique<cmdline::Command>();
  root->use = "vantor";
  root->shortHelp = "Vantor AI command line client";
  root->longHelp = kRootLong;
  root->helpLayout() = cmdline::HelpLayout{listUse, usePad};
  root->persistentPreRun = [&options](cmdline::CommandRun &run) -> Status {
    options.stderrStream = &run.err;
    VANTOR_TRY(prepareJq(options, run));
    startVersionWatch(options, run, options.version);
    return {};
  };
  addGlobalFlags(*root, options);

  root->add(newLoginCommand(options));
  root->add(newPlacementCommand(options));
  root->add(newPodCommand(options));
  root->add(newTrainCommand(options));
  root->add(newReservationCommand(options));
  root->add(newAdapterCommand(options));
  root->add(newAgentCommand(options));
  root->add(newKeyCommand(options));
  root->add(newControlTokenCommand(options));
  root->add(newModelCommand(options));
  root->add(newModelStoreCommand(options));
  root->add(newCredentialCommand(options));
  root->add(newSecretCommand(options));
  root->add(newDomainCommand(options));
  root->add(newAccessCommand(options));
  root->add(newFlavorCommand(options));
  root->add(newGPUClassCommand(options));
  root->add(newEngineCommand(options));
  root->add(newUsageCommand(options));
  root->add(newHistoryCommand(options));
  root->add(newDataCommand(options));
  root->add(newWorkspaceCommand(options));
  root->add(newMcpCommand(options));
  root->add(newBatchCommand(options));
  root->add(newExamplesCommand(options));
  root->add(newApplyCommand(options));
  root->add(newDescribeCommand(options));
  root->add(newDeleteCommand(options));
  root->add(newAdminCommand(options));
  root->add(newDoctorCommand(options));
  root->add(newVersionCommand(options));
  root->add(newUpdateCommand(options));
  addLiveCompletion(*root, options);
  markCommandsWithoutRecords(*root);
  return root;
}

namespace {

// The error's text with the secrets this run may have sent masked: error replies are masked
// where they are read, but a server may also echo the token in a session's close reason or
// a stream's failure.
std::string maskedErrorText(const RootOptions &options, const Error &error) {
  std::vector<std::string> secrets{env::value("VANTOR_API_KEY"), env::value("OPENAI_API_KEY")};
  if (auto resolved = options.resolve()) secrets.push_back(std::move(resolved->second));
  const std::vector<std::string_view> views(secrets.begin(), secrets.end());
  return errtext::maskSecrets(error.message(), views);
}

} // namespace

int Execute(const char *version, int argc, char **argv) {
  RootOptions options;
  options.version = version;
  auto root = NewRootCommand(options);
  const Context context = signals::cancelOnInterrupt(Context());
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cmdline::Outcome outcome =
      cmdline::execute(*root, args, cmdline::Streams{std::cin, std::cout, std::cerr}, context);
  std::cout.flush();
  if (outcome.status) return 0;
  const Error &error = outcome.status.error();
  if (const ExitError *exit = errors::as<ExitError>(error)) return exit->code;
  // The message may quote a server's reply.
  fmt::print(std::cerr, "Error: {}\n", text::terminalSafe(maskedErrorText(options, error)));
  describeAPIError(std::cerr, error, options.verbose);
  return 1;
}

} // namespace vantor::cli
