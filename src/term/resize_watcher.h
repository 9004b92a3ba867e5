// Window-size changes of the controlling terminal (SIGWINCH) delivered to a callback.
#pragma once

#include "base/error.h"

#include <functional>
#include <memory>

namespace vantor::term {

// While alive, calls `onResize` from a thread of its own after every SIGWINCH (bursts may be
// merged into one call). Only one watcher may be alive at a time; the previous handling of the
// signal is put back on destruction.
class ResizeWatcher {
public:
  static Result<std::unique_ptr<ResizeWatcher>> start(std::function<void()> onResize);
  ~ResizeWatcher();
  ResizeWatcher(const ResizeWatcher &) = delete;
  ResizeWatcher &operator=(const ResizeWatcher &) = delete;

private:
  struct State;
  explicit ResizeWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

} // namespace vantor::term
