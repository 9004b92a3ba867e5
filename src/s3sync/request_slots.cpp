/*
 * Counts free slots under a mutex; acquire blocks on a condition variable until one is free.
 */
#include "s3sync/request_slots.h"

namespace vantor::s3sync {

void RequestSlots::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void RequestSlots::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

} // namespace vantor::s3sync
