// The result lines of `vantor doctor` and the rules that turn measurements into verdicts.
#pragma once

#include "base/error.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vantor::cli {

struct CheckResult {
  enum class Level { Ok, Warn, Fail, Skip };
  Level level = Level::Ok;
  std::string name;   // "config", "server", ...
  std::string detail; // what was found
  std::string fix;    // what to do about it; shown for warn and fail
};

// "ok    name: detail", the level word padded to six columns (coloured by `colour` when that is
// not null), and for warn and fail a second line "      fix: <fix>" when there is a fix.
using LevelStyle = std::string (*)(CheckResult::Level, std::string_view word);
std::string renderCheck(const CheckResult &check, LevelStyle colour = nullptr);

// Client and server versions: equal (a leading "v" ignored) is ok; otherwise a warning that
// says which side is newer (compared as MAJOR.MINOR.PATCH) with `vantor update` as the fix, or
// only that they differ when either is no such version.
CheckResult versionVerdict(std::string_view client, std::string_view server);

// The server's clock minus this machine's: within 30 s is ok, up to 5 min a warning, beyond a
// failure (signed datastore requests are refused at 15 min, and token lifetimes drift).
CheckResult clockVerdict(std::chrono::milliseconds skew);

// An IMF-fixdate HTTP Date field ("Tue, 15 Dec 2026 08:45:28 GMT").
Result<std::chrono::system_clock::time_point> parseHttpDate(std::string_view text);

} // namespace vantor::cli
