// Interrupt and termination signals as cancellation.
#pragma once

#include "base/context.h"

namespace vantor::signals {

// Returns a child of `parent` that is cancelled on the first SIGINT or SIGTERM. After that
// first signal the default action is restored, so a second one ends the process at once.
// Call at most once per process, before threads are started.
Context cancelOnInterrupt(const Context &parent);

} // namespace vantor::signals
