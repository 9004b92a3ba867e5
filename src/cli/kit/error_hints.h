// The hint lines shown under "Error: ..." at a terminal: what to try next. One mechanism for
// every kind: an error carries a Hint of its own (a near flag name, the contexts that exist, the
// other sync engine), or its kind (certificate, unreachable server, refused token, a reply that
// is not the platform's) has a fixed hint.
#pragma once

#include "base/error.h"

#include <string>
#include <vector>

namespace vantor::cli {

inline constexpr const char *kUnreachableHint =
    "is the server reachable? vantor doctor checks the set-up";
inline constexpr const char *kRefusedTokenHint = "the token was refused - vantor login";
inline constexpr const char *kForeignServerHint =
    "this server does not look like the platform's API - check --server";
inline constexpr const char *kRcloneFailedHint = "the built-in engine: --native";

// The hint lines for `error` (none for most errors), without indentation or line ends.
std::vector<std::string> errorHints(const Error &error);

} // namespace vantor::cli
