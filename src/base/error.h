// Errors are values: a message, an optional wrapped cause and an optional typed payload.
#pragma once

#include <fmt/format.h>

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace vantor {

class Error {
public:
  // A plain error with a message.
  explicit Error(std::string message);

  // An error whose message already names the cause (for example "parsing x: <cause>"), with the
  // cause kept attached so that `errors::as` and `errors::is` can find it.
  static Error wrap(std::string message, Error cause);

  // An error that carries a typed payload (an API error, an exit code, ...).
  template <class T> static Error withPayload(std::string message, T payload) {
    Error e(std::move(message));
    e.mutableImpl().payload = std::move(payload);
    return e;
  }

  // A payload-carrying error that wraps a cause.
  template <class T> static Error wrapWithPayload(std::string message, Error cause, T payload) {
    Error e = wrap(std::move(message), std::move(cause));
    e.mutableImpl().payload = std::move(payload);
    return e;
  }

  const std::string &message() const { return impl_->message; }
  const Error *cause() const { return impl_->cause.get(); }
  const std::any &payload() const { return impl_->payload; }

  // Identity: two copies of one error are the same error (used for sentinels).
  bool sameAs(const Error &other) const { return impl_ == other.impl_; }

private:
  struct Impl {
    std::string message;
    std::shared_ptr<const Error> cause;
    std::any payload;
  };
  // Only the factories above write, before the error is handed out; afterwards it is shared
  // read-only between copies.
  Impl &mutableImpl() { return *impl_; }
  std::shared_ptr<Impl> impl_;
};

template <class T> using Result = std::expected<T, Error>;
using Status = Result<void>;

// `return fail("...")` from any function returning Result<T>.
inline std::unexpected<Error> fail(Error e) {
  return std::unexpected<Error>(std::move(e));
}
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args &&...args) {
  return fail(fmt::format(format, std::forward<Args>(args)...));
}

namespace errors {

// Walks the chain from `e` through its causes and returns the first payload of type T.
template <class T> const T *as(const Error &e) {
  for (const Error *cur = &e; cur != nullptr; cur = cur->cause()) {
    if (const T *p = std::any_cast<T>(&cur->payload())) return p;
  }
  return nullptr;
}

// True when `e` is `sentinel` or wraps it (compared by identity, not by message).
bool is(const Error &e, const Error &sentinel);

} // namespace errors
} // namespace vantor

// Formats an error as its message, the way "%v" prints an error.
template <> struct fmt::formatter<vantor::Error> : fmt::formatter<std::string_view> {
  auto format(const vantor::Error &e, format_context &ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};

// The macros take declarations and names as arguments, which cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)

// Propagates the error of a Status-returning expression.
#define VANTOR_TRY(expr)                                                                           \
  do {                                                                                             \
    if (auto vantor_try_result_ = (expr); !vantor_try_result_)                                     \
      return ::std::unexpected(std::move(vantor_try_result_).error());                             \
  } while (0)

#define VANTOR_CONCAT_INNER_(a, b) a##b
#define VANTOR_CONCAT_(a, b) VANTOR_CONCAT_INNER_(a, b)

// Declares or assigns `lhs` from a Result-returning expression, propagating its error:
//   VANTOR_TRY_ASSIGN(auto config, loadConfig());
#define VANTOR_TRY_ASSIGN(lhs, expr)                                                               \
  VANTOR_TRY_ASSIGN_IMPL_(VANTOR_CONCAT_(vantor_try_value_, __LINE__), lhs, expr)
#define VANTOR_TRY_ASSIGN_IMPL_(tmp, lhs, expr)                                                    \
  auto tmp = (expr);                                                                               \
  if (!tmp) return ::std::unexpected(std::move(tmp).error());                                      \
  lhs = std::move(*tmp)

// NOLINTEND(bugprone-macro-parentheses)
