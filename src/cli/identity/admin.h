// The `admin` command group: platform-side helpers that make no API calls. `admin token
// generate` mints an API token offline and prints the Kubernetes Secret the server authenticates
// it against.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newAdminCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAdminTokenCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newAdminTokenGenerateCommand(RootOptions &options);

// The label that marks a Secret as an API token for the server.
inline constexpr const char *kAPITokenLabel = "vantor.ai/api-token";

struct AdminTokenFlags {
  std::string tenant;
  std::string subject;
  std::string name;
  std::string nmspace = "vantor-ai-api";
  bool admin = false;
};

// The flag combinations that are refused before any token is drawn, and Secret name and
// namespace that Kubernetes would refuse.
Status checkAdminTokenFlags(const AdminTokenFlags &flags);

// The Secret manifest that holds the token's hash (never the token), scoped to the tenant or,
// with --admin, to the read-only platform scope.
std::string tokenSecretManifest(const AdminTokenFlags &flags, const std::string &tokenHash);

} // namespace vantor::cli
