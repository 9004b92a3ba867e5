// Interrupt and termination signals as cancellation.
#pragma once

#include "base/context.h"

namespace vantor::signals {

// Returns a child of `parent` that is cancelled on the first SIGINT or SIGTERM. After that
// first signal a second one ends the process at once, as do SIGHUP and SIGQUIT at any time;
// the fatal-signal hook runs first. Call at most once per process, before threads are started.
Context cancelOnInterrupt(const Context &parent);

// The signal that cancelled the context of cancelOnInterrupt (SIGINT or SIGTERM), or 0 while
// none has: an interrupt is the user's way to stop a command, a termination is not.
int cancellingSignal();

// Runs inside the handler of a signal that ends the process, just before it ends: it must use
// only async-signal-safe calls (the terminal layer puts the terminal mode back). nullptr
// removes it.
void setFatalSignalHook(void (*hook)());

} // namespace vantor::signals
