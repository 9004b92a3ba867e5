// The contexts of the configuration file: `context list|use|rename|delete` and `logout`. They
// change only the file (written like login writes it), never the server.
#pragma once

#include "apitypes/fields.h"
#include "cli/kit/config.h"
#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newContextCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newLogoutCommand(RootOptions &options);

// What `context list -o json|yaml` prints of a context: never its token.
struct ContextSummary {
  std::string name;
  std::string server;
  std::string certificateAuthority;
  bool active = false;
};
VANTOR_FIELDS(ContextSummary, (name, "name", kAlways), (server, "server", kAlways),
              (certificateAuthority, "certificateAuthority", kOmitEmpty),
              (active, "active", kAlways))

// The contexts sorted by name; the server URLs with any user information removed.
std::vector<ContextSummary> summarizeContexts(const Config &config);

// Gives context `from` the name `to` (the current one stays current); fails when `from` is
// unknown or `to` is taken or empty.
Status renameContext(Config &config, const std::string &from, const std::string &to);

// Removes the tokens of `names` and returns the names that had one.
std::vector<std::string> dropTokens(Config &config, const std::vector<std::string> &names);

} // namespace vantor::cli
