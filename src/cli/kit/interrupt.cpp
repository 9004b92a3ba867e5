/*
 * Tells a user's Ctrl-C from other endings by requiring both a cancelled context and SIGINT as the
 * signal that cancelled it.
 */
#include "cli/kit/interrupt.h"

#include "base/signals.h"

#include <csignal>

namespace vantor::cli {

bool cancelledByUser(const Context &ctx) {
  const std::optional<Error> ended = ctx.error();
  return ended && errors::is(*ended, Context::canceledError()) &&
         signals::cancellingSignal() == SIGINT;
}

Status quietWhenCancelled(const Context &ctx, Status status) {
  if (!status && cancelledByUser(ctx)) return {};
  return status;
}

} // namespace vantor::cli
