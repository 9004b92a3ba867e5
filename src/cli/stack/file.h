// Stack files: one YAML document that orders several platform objects at once, and the local
// pipeline that loads it (variables file, ${VAR} substitution, strict decoding, validation)
// before anything is sent. Also the secret store through which the `secrets` section reaches
// the workspace secrets.
#pragma once

#include "apitypes/adapter.h"
#include "apitypes/agent.h"
#include "apitypes/fields.h"
#include "apitypes/json_value.h"
#include "apitypes/model_store.h"
#include "apitypes/placement.h"
#include "apitypes/storage_credential.h"
#include "base/context.h"
#include "base/error.h"
#include "client/client.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

// One item of `secrets`: a workspace secret whose value comes from a variable.
struct StackSecret {
  std::string name;
  std::string fromEnv; // the variable that holds the value; values never live in the file
  std::string key;     // the data key inside the secret; default: the variable's name
};
VANTOR_FIELDS(StackSecret, (name, "name", kAlways), (fromEnv, "fromEnv", kOmitEmpty),
              (key, "key", kOmitEmpty))

struct StackFile {
  std::string name;
  std::vector<StackSecret> secrets;
  std::vector<apitypes::StorageCredential> credentials;
  std::vector<apitypes::ModelStore> modelStores;
  std::vector<apitypes::Json> reservations; // accepted by the decoder, refused by validate
  std::vector<apitypes::Placement> placements;
  std::vector<apitypes::Adapter> adapters;
  std::vector<apitypes::Agent> agents;
};
VANTOR_FIELDS(StackFile, (name, "name", kOmitEmpty), (secrets, "secrets", kOmitEmpty),
              (credentials, "credentials", kOmitEmpty), (modelStores, "modelStores", kOmitEmpty),
              (reservations, "reservations", kOmitEmpty), (placements, "placements", kOmitEmpty),
              (adapters, "adapters", kOmitEmpty), (agents, "agents", kOmitEmpty))

// Which list members of a placement's `serving` the file gives at all: an empty list given in
// the file is compared, a list left out is not.
struct ServingListKeys {
  bool command = false;
  bool args = false;
  bool env = false;
};

// A variable's value, or none when it is not set anywhere.
using Lookup = std::function<std::optional<std::string>(const std::string &name)>;

// The environment first (a variable set there wins even when empty), then `variables`.
Lookup makeLookup(std::map<std::string, std::string> variables);

// What a stack file is loaded for. Apply and describe need every value; deleting needs only
// what identifies the objects (the stack name, the kinds and the names), so a variable that
// only other fields use may be unset, and no secret's value is looked up.
enum class StackUse { Apply, Delete };

struct LoadedStack {
  StackFile file;
  Lookup lookup;
  // Per placement, in file order.
  std::vector<ServingListKeys> servingKeys;
};

// Reads, substitutes, decodes and validates the stack file at `path`; the variables file is
// `envFile`, or ".env" beside the stack file when `envFile` is empty. For StackUse::Delete a
// file whose unset variables leave every kind and name the same is loaded with its names only
// (the other fields of its objects empty); an unset variable that a name or kind depends on
// fails as for apply, naming only such variables.
Result<LoadedStack> loadStack(const std::string &path, const std::string &envFile,
                              StackUse use = StackUse::Apply);

// KEY=VALUE lines ("export " allowed in front, outer quotes removed, "#" comments). A missing
// file gives an empty map.
Result<std::map<std::string, std::string>> loadDotEnv(const std::string &path);

// Replaces $$, ${VAR}, ${VAR-default} and ${VAR:-default} outside comment lines; every unset
// ${VAR} is reported with the file and line, all at once. A value holding a line break is
// refused with the variable's name.
Result<std::string> renderStackVars(const std::string &path, std::string_view text,
                                    const Lookup &lookup);

// Names, duplicates, secrets' variables and the stack label, first failure only. For
// StackUse::Delete the secrets' variables are not looked at.
Status validate(const StackFile &stack, const Lookup &lookup, StackUse use = StackUse::Apply);

// The stack name a file gets without `name:`: its base name without the last extension.
std::string defaultStackName(const std::string &path);

// How stacks reach the workspace secrets.
class SecretStore {
public:
  virtual ~SecretStore() = default;
  virtual Result<bool> exists(const Context &ctx, const std::string &name) = 0;
  virtual Status put(const Context &ctx, const std::string &name,
                     const std::map<std::string, std::string> &data) = 0;
  virtual Status remove(const Context &ctx, const std::string &name) = 0;
};

// The fixed error of a control plane that has no workspace secrets; recognised by identity.
const Error &secretsNotServedError();

// Workspace secrets over the API. The first call of any operation lists the secrets once to
// learn whether the control plane serves them at all; every later call reuses that outcome.
class WorkspaceSecrets : public SecretStore {
public:
  explicit WorkspaceSecrets(client::ClientPtr client) : c_(std::move(client)) {}
  Result<bool> exists(const Context &ctx, const std::string &name) override;
  Status put(const Context &ctx, const std::string &name,
             const std::map<std::string, std::string> &data) override;
  Status remove(const Context &ctx, const std::string &name) override;

private:
  Status probe(const Context &ctx);

  client::ClientPtr c_;
  std::once_flag once_;
  std::optional<Error> ready_;
};

using SecretStoreFactory = std::function<std::shared_ptr<SecretStore>(client::ClientPtr)>;
// The factory the stack commands take their secret store from; replaceable (tests).
SecretStoreFactory &secretStoreFactory();

} // namespace vantor::cli
