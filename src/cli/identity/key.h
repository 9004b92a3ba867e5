// The `key` command group: API keys that call models at the tenant's gateway. Credentials the
// server hands out are shown exactly once: the credential on standard output, the rest on
// standard error.
#pragma once

#include "apitypes/api_key.h"
#include "base/timefmt.h"
#include "cli/kit/options.h"
#include "cli/kit/resource_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newKeyCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newKeyCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newKeyListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newKeyRotateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newKeyDeleteCommand(RootOptions &options);

// The flags of `key create`, as given.
struct KeyCreateFlags {
  std::string team;
  std::string account;
  std::string budget;
  std::string budgetMode;
  std::string budgetPeriod;
  std::int64_t rpm = 0;
  std::int64_t tpm = 0;
  bool catalog = true;
  std::vector<std::string> models;
  std::string expires;
};

// The create request: limits only when a budget or a rate is set, models only when the catalogue
// is withheld or own models are listed; an --expires that is no RFC 3339 time is an error.
Result<apitypes::ApiKeyCreateRequest> keyCreateRequest(const std::optional<std::string> &name,
                                                       const KeyCreateFlags &flags);

// Cells shared by the key and control-token tables: the expiry in local time as RFC 3339 (or
// "-"), and the phase (or "-") marked when the budget is reached.
std::string expiresCell(const std::optional<Timestamp> &expires);
std::string phaseCell(const std::string &phase, bool limitReached);

// The key table's rows: NAME, SUBJECT, ACCOUNT, GATEWAY, PHASE, ROTATION, FINGERPRINT, PREVIOUS,
// EXPIRES.
std::vector<std::string> keyTableHeaders();
std::vector<std::string> keyTableRow(const apitypes::ApiKey &key);

// What key and control-token deletes say, on standard error: "<noun> <name> zurückgezogen.".
RemovedReport saysWithdrawn(std::string noun);

} // namespace vantor::cli
