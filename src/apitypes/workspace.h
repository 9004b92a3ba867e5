// The tenant's workspace: its gateway, the admin key of that gateway and the source allowlist.
#pragma once

#include "apitypes/fields.h"

#include <string>
#include <vector>

namespace vantor::apitypes {

// The source allowlist of chat, admin UI and portal.
struct WorkspaceAccess {
  std::vector<std::string> sourceRanges; // allowed CIDR prefixes; empty: open (still written)
  std::string revision;                 // optimistic concurrency: sent back unchanged with a change
  std::vector<std::string> publicPaths; // reachable from anywhere
  std::string caller;                   // the address the server saw the request from
  bool callerAllowed = false;
};
VANTOR_FIELDS(WorkspaceAccess, (sourceRanges, "sourceRanges", kAlways),
              (revision, "revision", kOmitEmpty), (publicPaths, "publicPaths", kOmitEmpty),
              (caller, "caller", kOmitEmpty), (callerAllowed, "callerAllowed", kAlways))

struct WorkspaceInfo {
  std::string tenant;
  std::string teamAlias;
  std::string gatewayURL;
  std::string managementURL;
  std::string adminIdentity; // state of the admin identity
  std::string adminUserId;
};
VANTOR_FIELDS(WorkspaceInfo, (tenant, "tenant", kAlways), (teamAlias, "teamAlias", kOmitEmpty),
              (gatewayURL, "gatewayURL", kOmitEmpty), (managementURL, "managementURL", kOmitEmpty),
              (adminIdentity, "adminIdentity", kAlways), (adminUserId, "adminUserId", kOmitEmpty))

// The admin key of the tenant's own gateway and where to use it; handed out on every request.
struct WorkspaceAdminKey {
  std::string managementURL;
  std::string userId;
  std::string apiKey;
};
VANTOR_FIELDS(WorkspaceAdminKey, (managementURL, "managementURL", kAlways),
              (userId, "userId", kAlways), (apiKey, "apiKey", kAlways))

} // namespace vantor::apitypes
