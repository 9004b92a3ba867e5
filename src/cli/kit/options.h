// The global options every command shares, and the annotations commands carry.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "cli/kit/output_format.h"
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

struct ContextEntry;

// The global options of one process, shared by reference with every command constructor.
struct RootOptions {
  std::string server;
  std::string token;
  std::string context;
  // --output, and the --jq program compiled by the root's pre-run hook.
  OutputFormat output;
  // --jq as given.
  std::string jq;
  bool verbose = false;
  std::string idempotencyKey;
  // --certificate-authority: a PEM file of the authorities the server's certificate is checked
  // against (else the context's, then SSL_CERT_FILE / SSL_CERT_DIR, then the system's).
  std::string certificateAuthority;
  // The running command's error stream; set by the persistent pre-run hook.
  std::ostream *stderrStream = nullptr;
  // Receives every server version a client built here learns (the update notifier's observe).
  std::function<void(const std::string &)> onServerVersion;
  std::string version;

  // Server and token from flags, environment and the configuration file's contexts; also sets
  // the certificate authorities the process's connections trust.
  Result<std::pair<std::string, std::string>> resolve() const;
  // Sets the authorities to trust from the flag, the selected context or the environment.
  Status trustAuthoritiesOf(const ContextEntry &selected) const;
  // The same for a command that connects somewhere without a client of the API (a gateway
  // given by URL): the selected context's authority still applies.
  Status trustSelectedAuthorities() const;
  // One line on the error stream, once per run, when the token would cross the network in
  // plain http (any host but this machine).
  void warnOfPlainToken(const std::string &serverUrl, const std::string &apiToken) const;
  mutable bool plainTokenWarned = false;
  // A client for the resolved server: two retries, automatic idempotency keys, and under
  // --verbose the debug log on the error stream.
  Result<client::ClientPtr> client() const;
};

// Ends the process with `code` and prints nothing more.
struct ExitError {
  int code = 0;
};
Error exitError(int code);

// The call context for a command's API calls: the run's context, carrying the value of
// --idempotency-key when one was given.
Context cmdContext(const cmdline::CommandRun &run);

// True when the command or one of its ancestors carries `annotation` set to "true", or is one
// of the framework's own commands (help and completion).
bool markedUpTheTree(const cmdline::Command &command, const char *annotation);

// True when the command or one of its ancestors is local (or is help/completion).
bool localCommand(const cmdline::Command &command);

} // namespace vantor::cli
