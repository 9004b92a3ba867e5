/*
 * Settles where a command connects, with which token and trusting which authorities, and builds
 * the API client from that. resolve() is the centre: it loads the configuration, picks a context,
 * installs the authorities for the process and returns server and token; client() and
 * trustSelectedAuthorities() both go through it. The remaining functions read a command's flags
 * and annotations.
 */
#include "cli/kit/options.h"

#include "base/environment.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/config.h"
#include "http/secret_destination.h"
#include "http/trust.h"
#include "http/url.h"

#include <fmt/ostream.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vantor::cli {

namespace {

// The first non-empty of the candidates.
std::string firstSet(std::initializer_list<std::string> candidates) {
  for (const auto &c : candidates)
    if (!c.empty()) return c;
  return {};
}

} // namespace

Error exitError(int code) {
  return Error::withPayload("", ExitError{code});
}

Result<std::pair<std::string, std::string>> RootOptions::resolve() const {
  VANTOR_TRY_ASSIGN(Config config, loadConfig());
  // Kept apart from the configuration's current context because only a name given by flag or
  // environment must exist. An unknown current context leaves `selected` empty, and server and
  // token can still come from flags or environment.
  const std::string fromFlagOrEnv = firstSet({context, env::value("VANTOR_CONTEXT")});
  const std::string name = firstSet({fromFlagOrEnv, config.currentContext});
  ContextEntry selected;
  if (auto found = config.contexts.find(name); found != config.contexts.end()) {
    selected = found->second;
  } else if (!fromFlagOrEnv.empty()) {
    return fail(unknownContextError(config, name));
  }
  // Runs before server and token are returned, so the authorities are in place by the time
  // client() builds a connection from them.
  VANTOR_TRY(trustAuthoritiesOf(selected));
  // Each value falls back on its own: a server from the flag can be paired with a token from the
  // environment or the context.
  return std::pair{firstSet({server, env::value("VANTOR_SERVER"), selected.server}),
                   firstSet({token, env::value("VANTOR_TOKEN"), selected.token})};
}

Status RootOptions::trustAuthoritiesOf(const ContextEntry &selected) const {
  http::TrustedAuthorities authorities;
  if (const std::string named = firstSet({certificateAuthority, selected.certificateAuthority});
      !named.empty()) {
    // Named by the user: a missing file is an error, not a silent fall back to the system.
    if (::access(named.c_str(), R_OK) != 0) {
      return failf("certificate authority {}: {}", text::quote(named), std::strerror(errno));
    }
    // A named file replaces the environment's settings entirely: the directory stays empty and
    // SSL_CERT_DIR is not read. The last field records where the choice came from.
    authorities = {named, "",
                   certificateAuthority.empty() ? "the context" : "--certificate-authority"};
  } else {
    authorities = {env::value("SSL_CERT_FILE"), env::value("SSL_CERT_DIR"), ""};
    if (!authorities.file.empty()) authorities.source = "SSL_CERT_FILE";
    if (!authorities.directory.empty()) {
      // Yields "SSL_CERT_FILE and SSL_CERT_DIR" when both are set, and just the one name
      // otherwise.
      authorities.source += authorities.source.empty() ? "SSL_CERT_DIR" : " and SSL_CERT_DIR";
    }
  }
  http::trustAuthorities(std::move(authorities));
  return {};
}

Status RootOptions::trustSelectedAuthorities() const {
  VANTOR_TRY(resolve());
  return {};
}

Result<client::ClientPtr> RootOptions::client() const {
  VANTOR_TRY_ASSIGN(auto resolved, resolve());
  warnOfPlainToken(resolved.first, resolved.second);
  std::vector<client::Option> clientOptions{client::WithRetries(2), client::WithAutoIdempotency()};
  if (verbose) {
    clientOptions.push_back(client::WithDebugLog(stderrStream ? *stderrStream : std::cerr));
  }
  VANTOR_TRY_ASSIGN(client::ClientPtr built,
                    client::New(resolved.first, resolved.second, clientOptions));
  // The observer is optional; an empty std::function tests false, and the client is then returned
  // without one.
  if (onServerVersion) return built->OnServerVersion(onServerVersion);
  return built;
}

void RootOptions::warnOfPlainToken(const std::string &serverUrl,
                                   const std::string &apiToken) const {
  if (plainTokenWarned || apiToken.empty()) return;
  auto parts = http::parseUrl(serverUrl);
  // A URL that does not parse gives no warning here. The flag is set only further down, so a call
  // that had nothing to warn about does not use up the one warning.
  if (!parts || parts->scheme != "http" || http::isLoopbackHost(parts->host)) return;
  plainTokenWarned = true;
  fmt::print(stderrStream ? *stderrStream : std::cerr,
             "Warning: the API token goes to {} in plain http, readable on the way - use "
             "https\n",
             text::terminalSafe(http::redactUrl(serverUrl)));
}

Context cmdContext(const cmdline::CommandRun &run) {
  const cmdline::Flag *key = run.command.flag("idempotency-key");
  // Not every command has the flag; without it, or with an empty value, the run's context passes
  // on unchanged.
  if (key == nullptr) return run.context;
  std::string value = key->valueText();
  if (value.empty()) return run.context;
  return client::withIdempotencyKey(run.context, std::move(value));
}

bool markedUpTheTree(const cmdline::Command &command, const char *annotation) {
  // Starts at the command itself and climbs to the root. An ancestor's "true" therefore holds even
  // where a child sets another value, and a subcommand of "completion" matches through its parent.
  for (const cmdline::Command *c = &command; c != nullptr; c = c->parent()) {
    if (auto a = c->annotations.find(annotation); a != c->annotations.end() && a->second == "true")
      return true;
    const std::string name = c->name();
    if (name == "help" || name == "completion" || name == "__complete" ||
        name == "__completeNoDesc")
      return true;
  }
  return false;
}

bool localCommand(const cmdline::Command &command) {
  return markedUpTheTree(command, kLocalAnnotation);
}

} // namespace vantor::cli
