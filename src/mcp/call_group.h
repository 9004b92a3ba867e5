// The tool calls that run beside the reading loop, on a small pool of threads, so that the
// server can bound how many run at once and wait for all of them before it returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor::mcp {

// How many tool calls run at once.
inline constexpr std::size_t kMaxRunningCalls = 8;
// How many more calls may wait for a free thread before `spawn` blocks. Enough that a thread
// that finishes finds its next call at once; small, because every waiting call holds its whole
// request line in memory.
inline constexpr std::size_t kMaxWaitingCalls = 8;

// Fed by one thread (the reading loop); the tasks run on up to `maxRunning` threads of their
// own, started as they are needed and kept until `wait`. When `maxWaiting` tasks already wait,
// `spawn` blocks until one of them starts: the reading loop then stops reading, and a client
// that sends calls faster than they finish is held back by its own pipe instead of growing
// this process.
class CallGroup {
public:
  explicit CallGroup(std::size_t maxRunning = kMaxRunningCalls,
                     std::size_t maxWaiting = kMaxWaitingCalls);
  CallGroup(const CallGroup &) = delete;
  CallGroup &operator=(const CallGroup &) = delete;
  ~CallGroup() { wait(); }

  // Queues `task`, waiting for room in the queue first (runs it here when no thread can be
  // had at all).
  void spawn(std::function<void()> task);
  // Returns when every task queued so far has finished; the threads have ended by then.
  void wait();

private:
  // The body of a pool thread: runs queued tasks until the group closes and the queue is empty.
  void work();
  // Starts one more pool thread; false when none can be had.
  bool addWorker();

  const std::size_t maxRunning_;
  const std::size_t maxWaiting_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> waiting_;
  std::size_t idle_ = 0; // pool threads waiting for a task
  bool closing_ = false;
  std::vector<std::thread> workers_; // touched by the feeding thread only
};

} // namespace vantor::mcp
