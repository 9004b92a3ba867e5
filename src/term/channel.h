// A queue between threads: senders wait for room when it is bounded, receivers wait for a
// value, and both waits end when the caller's context ends or the queue is closed.
#pragma once

#include "base/context.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vantor::term {

template <class T> class Channel {
public:
  // `capacity` 0: unbounded.
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel &) = delete;
  Channel &operator=(const Channel &) = delete;

  // Waits for room; false when the queue was closed or `ctx` ended first (the value is then
  // not queued).
  bool send(T value, const Context &ctx) {
    std::unique_lock lock(mutex_);
    if (!wait(lock, ctx, [&] { return closed_ || hasRoom(); })) return false;
    if (closed_) return false;
    items_.push_back(std::move(value));
    changed_.notify_all();
    return true;
  }

  // Queues without waiting, even beyond the capacity; false when closed.
  bool push(T value) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    items_.push_back(std::move(value));
    changed_.notify_all();
    return true;
  }

  // The oldest value; none when the queue is closed and empty, or `ctx` ended first.
  std::optional<T> receive(const Context &ctx) {
    std::unique_lock lock(mutex_);
    if (!wait(lock, ctx, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
    return popLocked();
  }

  // The oldest value when one is queued, without waiting.
  std::optional<T> tryReceive() {
    std::lock_guard lock(mutex_);
    return popLocked();
  }

  // Queued values stay receivable; later sends fail and waiting receivers wake.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

private:
  bool hasRoom() const { return capacity_ == 0 || items_.size() < capacity_; }

  std::optional<T> popLocked() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> value(std::move(items_.front()));
    items_.pop_front();
    changed_.notify_all();
    return value;
  }

  // Waits until `ready` holds; false when the context was cancelled or its deadline passed.
  template <class Pred>
  bool wait(std::unique_lock<std::mutex> &lock, const Context &ctx, Pred ready) {
    const std::stop_token stop = ctx.stopToken();
    if (const auto deadline = ctx.deadline()) {
      changed_.wait_until(lock, stop, *deadline, ready);
    } else {
      changed_.wait(lock, stop, ready);
    }
    return ready() && !ctx.done();
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

} // namespace vantor::term
