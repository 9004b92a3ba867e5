/*
 * Polls first and pauses afterwards, so work that is already done returns without waiting an
 * interval.
 */
#include "cli/kit/poll_until.h"

namespace vantor::cli {

Status pollUntil(const Context &ctx, Duration interval, const std::function<Result<bool>()> &poll) {
  for (;;) {
    VANTOR_TRY_ASSIGN(const bool done, poll());
    if (done) return {};
    if (!ctx.sleepFor(interval)) return fail(ctx.error().value_or(Context::canceledError()));
  }
}

} // namespace vantor::cli
