/*
 * Assembles the whole command tree and runs it once. Execute owns the RootOptions, and
 * NewRootCommand binds the global flags to its fields and hands it by reference to the commands,
 * so parsed values reach them without further copying. Before a command runs, the root's
 * persistentPreRun checks --jq and starts the version watch. A failure comes back to Execute,
 * which masks secrets, prints the error with any details and hints, and chooses the exit code.
 */
#include "cli/root.h"

#include "base/environment.h"
#include "base/error_text.h"
#include "base/signals.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/command_table.h"
#include "cli/kit/error_hints.h"
#include "cli/kit/options.h"
#include "cli/tools/completion.h"
#include "cli/tools/update_check.h"
#include "cmdline/version_flag.h"
#include "jq/filter.h"
#include "term/tty.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace vantor::cli {

namespace {

const char *kRootLong = "vantor talks to the Vantor AI API: order model placements,\n"
                        "inspect their state, and tear them down - without kubectl.";

// Registered as persistent flags, so subcommands accept them too. Parsing writes straight into
// `options`, which therefore has to outlive the command tree.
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

// Checks and compiles --jq before the command sends anything; --jq means -o json.
Status prepareJq(RootOptions &options, cmdline::CommandRun &run) {
  // Asks whether the flag was given, not whether it has a value, so `--jq ""` reaches the error
  // below instead of passing as absent.
  if (!run.command.flagChanged("jq")) return {};
  if (options.jq.empty()) return fail("--jq needs an expression (for everything: --jq .)");
  // A command that prints no records refuses the flag rather than ignoring it.
  if (markedUpTheTree(run.command, kNoRecordsAnnotation)) {
    return failf("--jq filters printed records, and {} prints none",
                 text::quote(run.command.commandPath()));
  }
  // The default format is "table", so only an explicit -o can conflict: `-o yaml --jq .` fails,
  // `-o json --jq .` passes, and `--jq .` alone is switched to json below.
  if (run.command.flagChanged("output") && options.output.name != "json") {
    return failf("--jq prints JSON; it does not combine with -o {}", options.output.name);
  }
  VANTOR_TRY_ASSIGN(options.output.jq, jq::Filter::compile(options.jq, run.err));
  options.output.name = "json";
  return {};
}

} // namespace

// Prints nothing for an error that doesn't come from the API. Without `verbose`, a 404 adds no
// line and a 503 adds its request ID if it has one; with it, the code, the field details and the
// request ID are shown for any status.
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

// Shortens a use string for the help listing by cutting at the first flag marker: "get NAME
// [--all] X" gives "get NAME". If nothing is left before the cut, the command's name stands in.
std::string listUse(const cmdline::Command &command) {
  std::vector<std::string> taken;
  for (const std::string &word : text::fields(command.use)) {
    if (word == "[flags]" || text::hasPrefix(word, "[--") || word == "--") break;
    taken.push_back(word);
  }
  return taken.empty() ? command.name() : text::join(taken, " ");
}

// Width of the use column shared by all siblings, so their descriptions line up. It is at least
// 11: "list" alone would keep 11, while "port-forward POD [LOCAL:]REMOTE [...]" widens its group
// to 37. The root has no siblings and keeps the minimum.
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
  // --version prints the client line of `vantor version`, without asking the server.
  root->annotations[cmdline::kVersionAnnotation] = fmt::format("client: {}\n", options.version);
  auto showVersion = std::make_shared<bool>(false);
  root->flags().addBool(showVersion.get(), "version", "", false,
                        "print the client version (without asking the server)");
  root->helpLayout() = cmdline::HelpLayout{listUse, usePad};
  // The hook also keeps the --version flag's value alive as long as the root.
  root->persistentPreRun = [&options, showVersion](cmdline::CommandRun &run) -> Status {
    // Borrowed from the current run and set first, ahead of the steps that may fail.
    options.stderrStream = &run.err;
    // Comes before the version watch, so a bad --jq ends the run without starting it.
    VANTOR_TRY(prepareJq(options, run));
    startVersionWatch(options, run, options.version);
    return {};
  };
  addGlobalFlags(*root, options);

  // The commands have to be in the tree before the next step can look up their paths.
  addTopLevelCommands(*root, options, commandTable());
  // The result is read only by the assert, which vanishes when NDEBUG is defined; the attribute
  // keeps such a build free of an unused-variable warning.
  [[maybe_unused]] const auto unresolved = applyCommandProperties(*root, options, commandTable());
  assert(unresolved.empty() && "a path of the command table names no command");
  addFlagCompletion(*root, options);
  return root;
}

namespace {

// The error's text with the secrets this run may have sent masked: error replies are masked
// where they are read, but a server may also echo the token in a session's close reason or
// a stream's failure.
std::string maskedErrorText(const RootOptions &options, const Error &error) {
  std::vector<std::string> secrets{env::value("VANTOR_API_KEY"), env::value("OPENAI_API_KEY")};
  // If the options don't resolve, the environment values are still masked and the error can be
  // printed.
  if (auto resolved = options.resolve()) secrets.push_back(std::move(resolved->second));
  // Built after the last push_back, because growing the vector could move the strings and leave
  // the views dangling.
  const std::vector<std::string_view> views(secrets.begin(), secrets.end());
  return errtext::maskSecrets(error.message(), views);
}

} // namespace

int Execute(const char *version, int argc, char **argv) {
  // Declared before `root`, so it is destroyed after the commands that refer to it.
  RootOptions options;
  options.version = version;
  auto root = NewRootCommand(options);
  const Context context = signals::cancelOnInterrupt(Context());
  // Drops the program name in argv[0], which assumes argc is at least 1.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cmdline::Outcome outcome =
      cmdline::execute(*root, args, cmdline::Streams{std::cin, std::cout, std::cerr}, context);
  // Brings out what the command printed before any error text follows on standard error.
  std::cout.flush();
  if (outcome.status) return 0;
  const Error &error = outcome.status.error();
  // An ExitError only carries an exit code: nothing is printed for it, and the code becomes the
  // process's own. Every other failure is reported and ends with 1.
  if (const ExitError *exit = errors::as<ExitError>(error)) return exit->code;
  // The message may quote a server's reply.
  fmt::print(std::cerr, "Error: {}\n", text::terminalSafe(maskedErrorText(options, error)));
  describeAPIError(std::cerr, error, options.verbose);
  // People at a terminal get what to try next; scripts get the error alone.
  if (term::isTerminal(STDERR_FILENO)) {
    for (const std::string &hint : errorHints(error))
      fmt::print(std::cerr, "  {}\n", text::terminalSafe(hint));
  }
  return 1;
}

} // namespace vantor::cli
