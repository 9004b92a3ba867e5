// API keys: credentials that call models at the tenant's gateway.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Limits the gateway enforces on a key.
struct KeyLimits {
  std::string budgetEUR;    // budget in EUR per period; empty: unlimited
  std::string budgetMode;   // "stop" (default) answers 429 at the budget; "warn" only flags it
  std::string budgetPeriod; // for example 30d; empty: no reset
  std::int64_t requestsPerMinute = 0; // 0: unlimited
  std::int64_t tokensPerMinute = 0;   // 0: unlimited
};
VANTOR_FIELDS(KeyLimits, (budgetEUR, "budgetEUR", kOmitEmpty),
              (budgetMode, "budgetMode", kOmitEmpty), (budgetPeriod, "budgetPeriod", kOmitEmpty),
              (requestsPerMinute, "requestsPerMinute", kOmitEmpty),
              (tokensPerMinute, "tokensPerMinute", kOmitEmpty))

// Which models a key may call.
struct KeyModels {
  std::optional<bool> catalog;   // false withholds the public catalogue (pay-per-use included)
  std::string placements;        // "listed": only the own models in list are released
  std::vector<std::string> list; // own models by served name; empty: all visible
};
VANTOR_FIELDS(KeyModels, (catalog, "catalog", kOmitEmpty), (placements, "placements", kOmitEmpty),
              (list, "list", kOmitEmpty))

struct KeyUsage {
  std::string spendEUR;
  std::string budgetEUR;
};
VANTOR_FIELDS(KeyUsage, (spendEUR, "spendEUR", kAlways), (budgetEUR, "budgetEUR", kAlways))

struct ApiKeyStatus {
  std::string phase;
  std::string message;
  std::string fingerprint;
  std::string previousFingerprint;
  std::optional<Timestamp> rotatedAt;
  std::string gateway;
  std::string gatewayURL;
  std::vector<std::string> models; // models the key reaches
  std::optional<KeyUsage> usage;
  bool limitReached = false;
  std::string controlTokenRef; // the control token created together with the key
};
VANTOR_FIELDS(ApiKeyStatus, (phase, "phase", kOmitEmpty), (message, "message", kOmitEmpty),
              (fingerprint, "fingerprint", kOmitEmpty),
              (previousFingerprint, "previousFingerprint", kOmitEmpty),
              (rotatedAt, "rotatedAt", kOmitEmpty), (gateway, "gateway", kOmitEmpty),
              (gatewayURL, "gatewayURL", kOmitEmpty), (models, "models", kOmitEmpty),
              (usage, "usage", kOmitEmpty), (limitReached, "limitReached", kOmitEmpty),
              (controlTokenRef, "controlTokenRef", kOmitEmpty))

// A key as listed: it never carries the credential itself.
struct ApiKey {
  std::string name;
  std::string subject;                // the person it belongs to (from their login)
  std::string account;                // service account it belongs to
  std::string team;                   // gateway team; empty: the tenant's own team
  std::optional<Timestamp> expiresAt; // absent: open-ended
  std::int64_t rotation = 0;
  std::optional<KeyLimits> limits;
  std::optional<KeyModels> models;
  std::optional<ApiKeyStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(ApiKey, (name, "name", kAlways), (subject, "subject", kOmitEmpty),
              (account, "account", kOmitEmpty), (team, "team", kOmitEmpty),
              (expiresAt, "expiresAt", kOmitEmpty), (rotation, "rotation", kAlways),
              (limits, "limits", kOmitEmpty), (models, "models", kOmitEmpty),
              (status, "status", kOmitEmpty), (createdAt, "createdAt", kOmitEmpty))

// Body of a key create. It has no subject: the server takes it from the caller's login.
struct ApiKeyCreateRequest {
  std::string name; // without it the server derives one from the subject
  std::string account;
  std::string team;
  std::optional<Timestamp> expiresAt;
  std::optional<KeyLimits> limits;
  std::optional<KeyModels> models;
};
VANTOR_FIELDS(ApiKeyCreateRequest, (name, "name", kOmitEmpty), (account, "account", kOmitEmpty),
              (team, "team", kOmitEmpty), (expiresAt, "expiresAt", kOmitEmpty),
              (limits, "limits", kOmitEmpty), (models, "models", kOmitEmpty))

// Reply of a create: the only time gatewayKey and token are handed out.
struct ApiKeyCreated {
  std::string name;
  std::string subject;
  std::string account;
  std::string team;
  std::string gatewayKey; // calls models
  std::string gatewayURL;
  std::string fingerprint;
  std::string token; // control-plane token that orders
};
VANTOR_FIELDS(ApiKeyCreated, (name, "name", kAlways), (subject, "subject", kOmitEmpty),
              (account, "account", kOmitEmpty), (team, "team", kOmitEmpty),
              (gatewayKey, "gatewayKey", kOmitEmpty), (gatewayURL, "gatewayURL", kOmitEmpty),
              (fingerprint, "fingerprint", kOmitEmpty), (token, "token", kOmitEmpty))

// Reply of a rotation. Rotation is two-slot: the previous credential stays valid until the next
// rotation retires it.
struct ApiKeyRotateResult {
  std::string name;
  std::string gatewayKey;
  std::string fingerprint;
  std::int64_t rotation = 0;
  std::string gatewayURL;
  std::string previousFingerprint;
  std::string token;
};
VANTOR_FIELDS(ApiKeyRotateResult, (name, "name", kAlways), (gatewayKey, "gatewayKey", kAlways),
              (fingerprint, "fingerprint", kAlways), (rotation, "rotation", kAlways),
              (gatewayURL, "gatewayURL", kOmitEmpty),
              (previousFingerprint, "previousFingerprint", kOmitEmpty),
              (token, "token", kOmitEmpty))

using ApiKeyList = Page<ApiKey>;

} // namespace vantor::apitypes
