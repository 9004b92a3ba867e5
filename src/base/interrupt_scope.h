// An interrupt (Ctrl-C) that cancels one step of a command instead of the whole command.
#pragma once

#include "base/context.h"

#include <csignal>
#include <thread>

namespace vantor::signals {

// While alive, SIGINT cancels `context()` (a child of the parent given) and nothing else; the
// disposition SIGINT had before is put back when the scope ends, so a later interrupt reaches
// the command again. Scopes do not nest: one at a time per process.
class InterruptScope {
public:
  explicit InterruptScope(const Context &parent);
  ~InterruptScope();
  InterruptScope(const InterruptScope &) = delete;
  InterruptScope &operator=(const InterruptScope &) = delete;

  const Context &context() const { return context_; }

private:
  Context context_;
  int pipe_[2] = {-1, -1};
  bool installed_ = false;
  struct sigaction saved_ {};
  std::thread watcher_;
};

} // namespace vantor::signals
