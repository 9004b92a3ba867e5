/*
 * Implements contexts as handles to a chain of nodes, each pointing to its parent. Cancellation
 * travels down through stop callbacks, deadlines are copied into each child when it is made, and
 * values are looked up by walking towards the root. A passed deadline requests no stop: error()
 * compares it with the clock when asked.
 */
#include "base/context.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantor {

// Children own their parents, so a chain stays alive as long as its lowest node is in use.
struct Context::State {
  std::shared_ptr<const State> parent;
  std::stop_source source;
  // Forwards the parent's cancellation into `source`; lives as long as this node.
  std::unique_ptr<std::stop_callback<std::function<void()>>> parentLink;
  std::optional<Clock::time_point> deadline;
  std::optional<std::pair<std::string, std::string>> entry;
};

// Without a stop state, cancel() has nothing to act on and children need no link to this node.
Context::Context()
    : state_(std::make_shared<State>(State{nullptr, std::stop_source(std::nostopstate), nullptr,
                                           std::nullopt, std::nullopt})) {}

Context::Context(std::shared_ptr<const State> state) : state_(std::move(state)) {}

namespace {

// A cancellable node below `parent` whose deadline is the earlier of the two.
template <class State>
std::shared_ptr<State> cancellableChild(const std::shared_ptr<const State> &parent,
                                        std::optional<Context::Clock::time_point> deadline) {
  auto child = std::make_shared<State>();
  child->parent = parent;
  child->deadline = parent->deadline;
  // A child can only shorten the time left: under a parent with 5 s remaining, asking for 10 s
  // keeps the 5 s.
  if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
  if (parent->source.stop_possible()) {
    // The callback holds a copy of the source, which shares the child's stop state. Capturing the
    // child itself would make it own itself and never be freed. If the parent is already
    // cancelled, the callback runs during construction and the child starts out cancelled.
    std::stop_source own = child->source;
    child->parentLink = std::make_unique<std::stop_callback<std::function<void()>>>(
        parent->source.get_token(), std::function<void()>([own]() mutable { own.request_stop(); }));
  }
  return child;
}

// now + duration, held at the clock's limits instead of overflowing for very long durations.
Context::Clock::time_point afterNow(Context::Clock::duration duration) {
  using Span = Context::Clock::duration;
  const auto now = Context::Clock::now();
  const Span sinceEpoch = now.time_since_epoch();
  // The limit is compared by subtraction because the sum itself could overflow. When the two signs
  // differ, the sum cannot overflow and neither branch is taken.
  if (sinceEpoch > Span::zero() && duration > Span::max() - sinceEpoch) {
    return Context::Clock::time_point::max();
  }
  if (sinceEpoch < Span::zero() && duration < Span::min() - sinceEpoch) {
    return Context::Clock::time_point::min();
  }
  return now + duration;
}

} // namespace

Context Context::withCancel() const {
  return Context(cancellableChild(state_, std::nullopt));
}

Context Context::withDeadline(Clock::time_point deadline) const {
  return Context(cancellableChild(state_, std::optional(deadline)));
}

Context Context::withTimeout(Clock::duration timeout) const {
  return withDeadline(afterNow(timeout));
}

Context Context::withValue(std::string key, std::string value) const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  // Copying the source shares its stop state, so no parentLink is needed.
  child->source = state_->source;
  child->deadline = state_->deadline;
  child->entry.emplace(std::move(key), std::move(value));
  return Context(std::move(child));
}

void Context::cancel() const {
  std::stop_source source = state_->source;
  if (source.stop_possible()) source.request_stop();
}

bool Context::done() const {
  return error().has_value();
}

std::optional<Error> Context::error() const {
  // Cancellation wins when the deadline has passed as well.
  if (state_->source.stop_requested()) return canceledError();
  if (state_->deadline && Clock::now() >= *state_->deadline) return deadlineExceededError();
  return std::nullopt;
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  return state_->deadline;
}

std::stop_token Context::stopToken() const {
  return state_->source.get_token();
}

std::optional<std::string> Context::value(std::string_view key) const {
  // Starts at this node, so a child's entry hides an ancestor's with the same key.
  for (const State *s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->entry && s->entry->first == key) return s->entry->second;
  }
  return std::nullopt;
}

bool Context::sleepFor(Clock::duration duration) const {
  auto until = afterNow(duration);
  if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies `wake` and the predicate stays false, so only a stop request or reaching
  // `until` ends the wait. The mutex is local because it guards no data.
  wake.wait_until(lock, stopToken(), until, [] { return false; });
  return !done();
}

const Error &Context::canceledError() {
  // One static instance, because errors::is compares identity: copies of it match, a new error
  // with the same text does not.
  static const Error error("context canceled");
  return error;
}

const Error &Context::deadlineExceededError() {
  static const Error error("context deadline exceeded");
  return error;
}

} // namespace vantor
