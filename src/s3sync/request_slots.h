// A fixed number of slots that bound how many requests of a sync are in flight at once.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vantor::s3sync {

class RequestSlots {
public:
  explicit RequestSlots(int count) : free_(count > 0 ? count : 1) {}
  RequestSlots(const RequestSlots &) = delete;
  RequestSlots &operator=(const RequestSlots &) = delete;

  // Waits for a free slot and takes it.
  void acquire();
  void release();

private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
};

// Holds one slot for its lifetime.
class SlotHold {
public:
  explicit SlotHold(RequestSlots &slots) : slots_(slots) { slots_.acquire(); }
  ~SlotHold() { slots_.release(); }
  SlotHold(const SlotHold &) = delete;
  SlotHold &operator=(const SlotHold &) = delete;

private:
  RequestSlots &slots_;
};

} // namespace vantor::s3sync
