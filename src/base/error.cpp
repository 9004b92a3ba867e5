/*
 * Links errors to their causes through shared nodes, so a sentinel is still recognised after being
 * copied or wrapped.
 */
#include "base/error.h"

namespace vantor {

Error::Error(std::string message)
    : impl_(std::make_shared<Impl>(Impl{std::move(message), nullptr, {}})) {}

Error Error::wrap(std::string message, Error cause) {
  Error e(std::move(message));
  e.mutableImpl().cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

namespace errors {

// The walk starts with `e` itself, so an unwrapped sentinel matches too.
bool is(const Error &e, const Error &sentinel) {
  for (const Error *cur = &e; cur != nullptr; cur = cur->cause()) {
    if (cur->sameAs(sentinel)) return true;
  }
  return false;
}

} // namespace errors
} // namespace vantor
