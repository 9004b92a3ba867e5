// Workspace secrets: named sets of environment variables for the tenant's containers.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

struct WorkspaceSecret {
  std::string name;
  std::string kind;
  std::map<std::string, std::string> data; // sent only when setting, never returned
  std::vector<std::string> keys;           // the variable names it holds
  std::string owner;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;
  std::vector<std::string> usedBy; // orders that name it
};
VANTOR_FIELDS(WorkspaceSecret, (name, "name", kAlways), (kind, "kind", kOmitEmpty),
              (data, "data", kOmitEmpty), (keys, "keys", kOmitEmpty), (owner, "owner", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty), (updatedAt, "updatedAt", kOmitEmpty),
              (usedBy, "usedBy", kOmitEmpty))

using WorkspaceSecretList = Page<WorkspaceSecret>;

} // namespace vantor::apitypes
