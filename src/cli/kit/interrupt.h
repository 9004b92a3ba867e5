// Commands that run until the user stops them (a followed log, a followed training job, the live
// screen): Ctrl-C is how they end, not a failure.
#pragma once

#include "base/context.h"
#include "base/error.h"

namespace vantor::cli {

// True when `ctx` was cancelled by an interrupt (Ctrl-C): not by a termination signal, not when
// its deadline passed.
bool cancelledByUser(const Context &ctx);

// Success when `ctx` was cancelled by the user (whatever `status` says of the stream or poll that
// the cancellation broke off), else `status`.
Status quietWhenCancelled(const Context &ctx, Status status);

} // namespace vantor::cli
