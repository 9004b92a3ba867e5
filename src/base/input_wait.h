// Waiting for input on a file descriptor in a way that cancellation can end: a thread blocked
// in read() cannot be woken, one in poll() beside a pipe that the cancellation writes to can,
// so the thread can be stopped and joined.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace vantor {

class InputWait {
public:
  // Waits on `fd` (not owned) for as long as `ctx` lasts.
  InputWait(int fd, Context ctx);
  ~InputWait();
  InputWait(const InputWait &) = delete;
  InputWait &operator=(const InputWait &) = delete;

  // Returns once a read of the descriptor will not block (input, its end or an error to
  // report); the context's error when the context ended first, even if input is waiting.
  Status ready();

private:
  int pollTimeoutMs() const;

  int fd_;
  Context ctx_;
  int wake_[2] = {-1, -1};
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

} // namespace vantor
