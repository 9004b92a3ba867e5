// The pause between two polls of a command that waits for the server's work.
#pragma once

#include "base/duration.h"

namespace vantor::cli {

// `normal`, unless the hidden variable VANTOR_TEST_POLL_INTERVAL holds a positive duration (such
// as 50ms): tests shorten every wait with it. An empty, unparsable or non-positive value keeps
// `normal`.
Duration pollInterval(Duration normal);

} // namespace vantor::cli
