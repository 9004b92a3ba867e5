// The `update` command: replaces this executable with the build the control plane hands out.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/release.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/kit/options.h"
#include "client/client.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace vantor::cli {

// What `update` reports (also its -o json|yaml form).
struct UpdateResult {
  std::string client;    // this build's version
  std::string server;    // the server's version
  std::string serverUrl; // the server's URL
  bool updateAvailable = false;
  std::string path; // the executable that would be replaced
  std::optional<apitypes::CLIArtifact> artifact;
  std::string action; // empty in check mode; otherwise "none", "cancelled" or "updated"
};
VANTOR_FIELDS(UpdateResult, (client, "client", kAlways), (server, "server", kAlways),
              (serverUrl, "serverUrl", kAlways), (updateAvailable, "updateAvailable", kAlways),
              (path, "path", kAlways), (artifact, "artifact", kOmitEmpty),
              (action, "action", kAlways))

// The artifact of the server's release listing that runs on this build's operating system and
// processor.
Result<apitypes::CLIArtifact> hostArtifact(const Context &ctx, const client::Client &client);

// Asks on the terminal whether to install; false when declined. Without a terminal fails with a
// message that names --yes.
Result<bool> confirmUpdate(const UpdateResult &result, std::ostream &err, const Context &ctx);

// The result as -o json|yaml, or as the lines people read.
Status printUpdate(const RootOptions &options, std::ostream &out, const UpdateResult &result);

std::unique_ptr<cmdline::Command> newUpdateCommand(RootOptions &options);

} // namespace vantor::cli
