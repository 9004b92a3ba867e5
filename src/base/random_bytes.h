// Bytes from the system's cryptographically secure random source, for secrets, keys and nonces.
#pragma once

#include "base/error.h"

#include <span>

namespace vantor {

// Fills `out` with random bytes. A caller gets an error rather than weaker bytes: nothing may be
// built from a source that failed. Error: "no random bytes from the system: <reason>".
Status randomBytes(std::span<unsigned char> out);

} // namespace vantor
