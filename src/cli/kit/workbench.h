// The managed workbench of `placement create --workbench`: code-server and JupyterLab behind a
// password gate, on the tenant's capacity and without a model.
#pragma once

#include "apitypes/placement.h"
#include "base/error.h"
#include "cli/kit/serving_flags.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// The workbench image used when neither --image nor the placement file names one. It is pinned by
// digest, so every workbench ordered by this build starts from the same bytes. A deployment with
// its own registry (or a newer workbench) sets VANTOR_WORKBENCH_IMAGE instead of rebuilding.
inline constexpr std::string_view kDefaultWorkbenchImage =
    "registry.vantor.ai/platform/workbench@sha256:"
    "fe25fefce94f24258ee49a59af7a9955a2a5026c9b54911ba0cbb8c94050ed23";
// The environment variable that replaces kDefaultWorkbenchImage when it is not empty.
inline constexpr const char *kWorkbenchImageVariable = "VANTOR_WORKBENCH_IMAGE";
// code-server's port, published behind the gate.
inline constexpr std::int32_t kWorkbenchPort = 8443;
// The gate's user name (the secret holds only the password).
inline constexpr std::string_view kGateUser = "vantor";

// The image a workbench runs: $VANTOR_WORKBENCH_IMAGE when set, else kDefaultWorkbenchImage.
std::string workbenchImage();

// 18 bytes from OpenSSL's cryptographic random source in URL-safe Base64 without padding
// (24 characters).
Result<std::string> newGatePassword();

// The values of --expose and --expose-secret, which the workbench settles.
struct ExposeFlags {
  std::int32_t port = 0;
  std::string secret;
  bool secretGiven = false;
};

// Stores the gate's workspace secret (the single key EXPOSE_PASSWORD) under `secretName`.
using StoreGate = std::function<Status(const std::string &secretName, const std::string &password)>;

// Turns the order into a workbench: no model, the workbench image unless one is named, the
// workbench profile, code-server's port behind the gate. Without --expose-secret a fresh gate
// password is stored as the workspace secret NAME-gate and shown once on `err`. A dry run names
// that secret but stores nothing and shows no password, so it changes nothing on the platform.
Status applyWorkbench(apitypes::Placement &order, ServingFlags &serving, ExposeFlags &expose,
                      bool dryRun, const StoreGate &storeGate, std::ostream &err);

} // namespace vantor::cli
