// Call contexts: cancellation, an optional deadline and a few string values travel together
// through every call that may block.
#pragma once

#include "base/error.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vantor {

class Context {
public:
  using Clock = std::chrono::steady_clock;

  // The background context: never cancelled, no deadline, no values.
  Context();

  // A child that can be cancelled by `cancel()` and is cancelled with its parent.
  Context withCancel() const;
  // A cancellable child whose deadline is the earlier of `deadline` and the parent's.
  Context withDeadline(Clock::time_point deadline) const;
  Context withTimeout(Clock::duration timeout) const;
  // A child that carries `value` under `key`; it shares the parent's cancellation (so `cancel()`
  // on it cancels the parent as well).
  Context withValue(std::string key, std::string value) const;

  // Cancels this context and its children; a no-op on the background context.
  void cancel() const;

  // True once the context was cancelled or its deadline passed.
  bool done() const;
  // The reason the context ended (canceledError or deadlineExceededError), or none.
  std::optional<Error> error() const;
  std::optional<Clock::time_point> deadline() const;
  // Fires on cancellation (not on the deadline: waiters bound their waits by `deadline()`).
  std::stop_token stopToken() const;
  // The nearest value stored under `key`, or none.
  std::optional<std::string> value(std::string_view key) const;

  // Waits `duration`; returns false when the context ended first.
  bool sleepFor(Clock::duration duration) const;

  // The errors a context ends with; compare with errors::is.
  static const Error &canceledError();
  static const Error &deadlineExceededError();

private:
  struct State;
  explicit Context(std::shared_ptr<const State> state);
  std::shared_ptr<const State> state_;
};

} // namespace vantor
