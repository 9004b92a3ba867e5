/*
 * Covers error chains and the macros that pass errors up. An error may carry a typed payload and a
 * cause; lookups start at the outermost error and follow the causes inwards. The small functions
 * in the middle exist so that the macros run inside real functions returning a Result or a Status.
 */
#include "base/error.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

struct ApiFailure {
  int status;
};
struct ExitCode {
  int code;
};

TEST(Error, AsFindsTheNearestPayloadThroughTheChain) {
  const Error root = Error::withPayload("404 not found", ApiFailure{404});
  const Error middle = Error::wrapWithPayload("exit", root, ApiFailure{500});
  const Error top = Error::wrap("show placement: exit", middle);

  ASSERT_NE(errors::as<ApiFailure>(top), nullptr);
  // Both top's cause and the root carry an ApiFailure; the search meets 500 first and stops there.
  EXPECT_EQ(errors::as<ApiFailure>(top)->status, 500);
  EXPECT_EQ(errors::as<ApiFailure>(root)->status, 404);
  EXPECT_EQ(errors::as<ExitCode>(top), nullptr);
  EXPECT_EQ(top.cause()->cause()->message(), "404 not found");
  EXPECT_EQ(fmt::format("Error: {}", top), "Error: show placement: exit");
}

TEST(Error, IsComparesIdentityAlongTheChain) {
  static const Error sentinel("not found");
  const Error copy = sentinel;
  EXPECT_TRUE(errors::is(copy, sentinel));
  EXPECT_TRUE(errors::is(Error::wrap("a: b", Error::wrap("b", sentinel)), sentinel));
  EXPECT_FALSE(errors::is(Error("not found"), sentinel));
  // The direction matters: the chain of the first argument is searched for the second, so a
  // sentinel does not match an error that wraps it.
  EXPECT_FALSE(errors::is(sentinel, Error::wrap("x", sentinel)));
}

Result<int> half(int n) {
  if (n % 2 != 0) return failf("{} is odd", n);
  return n / 2;
}

Status checkEven(int n) {
  VANTOR_TRY(half(n));
  return {};
}

Result<int> quarter(int n) {
  VANTOR_TRY_ASSIGN(const int h, half(n));
  VANTOR_TRY_ASSIGN(int q, half(h));
  return q;
}

TEST(Error, TryMacrosPropagateTheFirstError) {
  EXPECT_TRUE(checkEven(4).has_value());
  EXPECT_EQ(checkEven(3).error().message(), "3 is odd");
  EXPECT_EQ(quarter(8).value(), 2);
  // half(6) gives 3, then half(3) fails, so the message comes from the second step of quarter.
  EXPECT_EQ(quarter(6).error().message(), "3 is odd");
}

} // namespace
} // namespace vantor
