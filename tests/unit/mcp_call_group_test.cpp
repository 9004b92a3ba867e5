#include "mcp/call_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantor::mcp {
namespace {

using namespace std::chrono_literals;

// Tasks that block until released, counting how many run at once.
struct Gate {
  std::mutex mu;
  std::condition_variable changed;
  bool open = false;
  int running = 0;
  int peak = 0;
  int finished = 0;

  void task() {
    std::unique_lock lock(mu);
    peak = std::max(peak, ++running);
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    --running;
    ++finished;
  }
  bool waitForRunning(int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 5s, [&] { return running == n; });
  }
  void release() {
    std::lock_guard guard(mu);
    open = true;
    changed.notify_all();
  }
};

// With every thread busy and the queue full, the feeder is held until a call starts; every
// queued task still runs, never more than the bound at once.
TEST(CallGroup, BoundsRunningCallsAndHoldsTheFeederWhenTheQueueIsFull) {
  Gate gate;
  CallGroup group(2, 1);
  std::atomic<int> fed = 0;
  std::thread feeder([&] {
    for (int i = 0; i < 6; ++i) {
      group.spawn([&] { gate.task(); });
      fed.store(i + 1);
    }
  });
  ASSERT_TRUE(gate.waitForRunning(2));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fed.load(), 3) << "two running and one waiting; the fourth spawn must wait";
  gate.release();
  feeder.join();
  group.wait();
  EXPECT_EQ(gate.finished, 6);
  EXPECT_EQ(gate.peak, 2);
}

} // namespace
} // namespace vantor::mcp
