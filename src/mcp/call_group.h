// The tool calls that run beside the reading loop, so that the server can wait for all of them
// before it returns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vantor::mcp {

// Used by one thread (the reading loop); the tasks themselves run on threads of their own.
class CallGroup {
public:
  CallGroup() = default;
  CallGroup(const CallGroup &) = delete;
  CallGroup &operator=(const CallGroup &) = delete;
  ~CallGroup() { wait(); }

  // Starts `task` on a thread of its own (runs it here when no thread can be had).
  void spawn(std::function<void()> task);
  // Returns when every task started so far has finished.
  void wait();

private:
  struct Call {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  // Joins the calls that have finished, so a long session keeps no dead threads.
  void reap();

  std::vector<Call> calls_;
};

} // namespace vantor::mcp
