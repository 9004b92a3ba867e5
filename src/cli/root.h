// The root command, the global options every command shares, and the process entry.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "client/client.h"
#include "cmdline/command.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace vantor::cli {

// The annotation key that marks a command (and everything below it) as local: it never talks
// to the platform on its own account, so the version watch leaves it alone.
inline constexpr const char *kLocalAnnotation = "vantor.ai/local";

// The annotation key that marks a command (and everything below it) as printing no records:
// -o json changes nothing there, so --jq is refused rather than silently ignored.
inline constexpr const char *kNoRecordsAnnotation = "vantor.ai/no-records";

class JqFilter;

// The global options of one process, shared by reference with every command constructor.
struct RootOptions {
  std::string server;
  std::string token;
  std::string context;
  std::string output = "table";
  // --jq: the jq program that every JSON document the command prints goes through; the root's
  // pre-run hook compiles it into jqFilter (and sets output to json) before any request.
  std::string jq;
  std::shared_ptr<JqFilter> jqFilter;
  bool verbose = false;
  std::string idempotencyKey;
  // The running command's error stream; set by the persistent pre-run hook.
  std::ostream *stderrStream = nullptr;
  // Receives every server version a client built here learns (the update notifier's observe).
  std::function<void(const std::string &)> onServerVersion;
  std::string version;

  // Server and token from flags, environment and the configuration file's contexts.
  Result<std::pair<std::string, std::string>> resolve() const;
  // A client for the resolved server: two retries, automatic idempotency keys, and under
  // --verbose the debug log on the error stream.
  Result<client::ClientPtr> client() const;
};

// Ends the process with `code` and prints nothing more.
struct ExitError {
  int code = 0;
};
Error exitError(int code);

std::unique_ptr<cmdline::Command> NewRootCommand(RootOptions &options);

// The call context for a command's API calls: the run's context, carrying the value of
// --idempotency-key when one was given.
Context cmdContext(const cmdline::CommandRun &run);

// The detail lines written after "Error: ..." for an API error.
void describeAPIError(std::ostream &out, const Error &error, bool verbose);

// True when the command or one of its ancestors is local (or is help/completion).
bool localCommand(const cmdline::Command &command);

// The help column of a subcommand: its use line up to the first flag-like word.
std::string listUse(const cmdline::Command &command);
std::size_t usePad(const cmdline::Command &command);

// Runs the program on the process arguments and returns the exit code.
int Execute(const char *version, int argc, char **argv);

} // namespace vantor::cli
