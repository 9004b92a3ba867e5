// Control tokens: credentials that order (they authenticate this program and the REST API).
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// What else a token may read.
struct ControlTokenObserve {
  bool catalog = false;
  std::vector<std::string> tenants;
};
VANTOR_FIELDS(ControlTokenObserve, (catalog, "catalog", kOmitEmpty),
              (tenants, "tenants", kOmitEmpty))

struct ControlTokenStatus {
  std::string phase;
  std::string message;
  std::string fingerprint;
  std::string previousFingerprint;
  std::optional<Timestamp> rotatedAt;
  std::vector<std::string> permissions;
};
VANTOR_FIELDS(ControlTokenStatus, (phase, "phase", kOmitEmpty), (message, "message", kOmitEmpty),
              (fingerprint, "fingerprint", kOmitEmpty),
              (previousFingerprint, "previousFingerprint", kOmitEmpty),
              (rotatedAt, "rotatedAt", kOmitEmpty), (permissions, "permissions", kOmitEmpty))

// A token as listed: it never carries the credential itself.
struct ControlToken {
  std::string name;
  std::string subject;
  std::string account;
  // "placements:write", "placements:read", "keys:write", "usage:read"; empty: all four.
  std::vector<std::string> permissions;
  std::optional<Timestamp> expiresAt;
  std::int64_t rotation = 0;
  std::optional<ControlTokenObserve> observe;
  std::optional<ControlTokenStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(ControlToken, (name, "name", kAlways), (subject, "subject", kOmitEmpty),
              (account, "account", kOmitEmpty), (permissions, "permissions", kOmitEmpty),
              (expiresAt, "expiresAt", kOmitEmpty), (rotation, "rotation", kAlways),
              (observe, "observe", kOmitEmpty), (status, "status", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

// Body of a token create. Without permissions the server grants all that the caller holds.
struct ControlTokenCreateRequest {
  std::string name;
  std::string account;
  std::vector<std::string> permissions;
  std::optional<Timestamp> expiresAt;
};
VANTOR_FIELDS(ControlTokenCreateRequest, (name, "name", kOmitEmpty),
              (account, "account", kOmitEmpty), (permissions, "permissions", kOmitEmpty),
              (expiresAt, "expiresAt", kOmitEmpty))

// Reply of a create: the only time the token is handed out.
struct ControlTokenCreated {
  std::string name;
  std::string subject;
  std::string account;
  std::vector<std::string> permissions;
  std::string token;
  std::string fingerprint;
};
VANTOR_FIELDS(ControlTokenCreated, (name, "name", kAlways), (subject, "subject", kOmitEmpty),
              (account, "account", kOmitEmpty), (permissions, "permissions", kOmitEmpty),
              (token, "token", kAlways), (fingerprint, "fingerprint", kOmitEmpty))

struct ControlTokenRotateResult {
  std::string name;
  std::string token;
  std::string fingerprint;
  std::int64_t rotation = 0;
  std::string previousFingerprint;
};
VANTOR_FIELDS(ControlTokenRotateResult, (name, "name", kAlways), (token, "token", kAlways),
              (fingerprint, "fingerprint", kAlways), (rotation, "rotation", kAlways),
              (previousFingerprint, "previousFingerprint", kOmitEmpty))

using ControlTokenList = Page<ControlToken>;

} // namespace vantor::apitypes
