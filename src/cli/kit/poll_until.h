// The loop of every command that waits for the server's work: look, and pause between looks.
#pragma once

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"

#include <functional>

namespace vantor::cli {

// Calls `poll` until it answers true (done) or fails, pausing `interval` between two calls.
// When the context ends during a pause, ends with the context's error (cancelled, or its
// deadline passed).
Status pollUntil(const Context &ctx, Duration interval, const std::function<Result<bool>()> &poll);

} // namespace vantor::cli
