#include "mcp/call_group.h"

#include <algorithm>
#include <system_error>

namespace vantor::mcp {

CallGroup::CallGroup(std::size_t maxRunning, std::size_t maxWaiting)
    : maxRunning_(std::max<std::size_t>(maxRunning, 1)),
      maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

void CallGroup::spawn(std::function<void()> task) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return waiting_.size() < maxWaiting_; });
  waiting_.push_back(std::move(task));
  const bool moreThreadsWanted = waiting_.size() > idle_ && workers_.size() < maxRunning_;
  lock.unlock();
  changed_.notify_all();
  if (!moreThreadsWanted || addWorker() || !workers_.empty()) return;
  // No thread to be had: the call still gets its answer, only later.
  lock.lock();
  if (waiting_.empty()) return;
  std::function<void()> here = std::move(waiting_.back());
  waiting_.pop_back();
  lock.unlock();
  here();
}

bool CallGroup::addWorker() {
  try {
    workers_.emplace_back([this] { work(); });
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

void CallGroup::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
    --idle_;
    if (waiting_.empty()) return; // closing, and nothing left to run
    std::function<void()> task = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    changed_.notify_all(); // room in the queue for the feeding thread
    task();
    lock.lock();
  }
}

void CallGroup::wait() {
  {
    std::lock_guard guard(mu_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread &worker : workers_)
    worker.join(); // each drains the queue before it ends
  workers_.clear();
  std::lock_guard guard(mu_);
  closing_ = false;
}

} // namespace vantor::mcp
