// Window-change notifications (SIGWINCH) delivered to a callback on a background thread.
#pragma once

#include "base/error.h"

#include <functional>
#include <memory>
#include <thread>

namespace vantor::term {

// While alive, calls `onChange` after every window change of the process's terminal. At most
// one watcher lives at a time. Destroying it ends the subscription and restores the previous
// signal disposition.
class WindowChangeWatcher {
public:
  static Result<std::unique_ptr<WindowChangeWatcher>> start(std::function<void()> onChange);
  ~WindowChangeWatcher();
  WindowChangeWatcher(const WindowChangeWatcher &) = delete;
  WindowChangeWatcher &operator=(const WindowChangeWatcher &) = delete;

private:
  WindowChangeWatcher() = default;
  void run();

  std::function<void()> onChange_;
  std::thread thread_;
};

} // namespace vantor::term
