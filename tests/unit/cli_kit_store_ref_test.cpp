/*
 * Checks that a store reference is split at its first colon, so a path may contain more colons,
 * and is refused when either side is empty.
 */
#include "cli/kit/store_ref.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(StoreRef, SplitsAtTheFirstColon) {
  auto ok = splitStoreRef("hf:acme/repo:v1");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->store, "hf");
  EXPECT_EQ(ok->path, "acme/repo:v1");
  for (const char *bad : {"", "plain", ":p", "s:", ":"}) {
    auto result = splitStoreRef(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().message(), fmt::format("want STORE:PATH, got \"{}\"", bad));
  }
}

} // namespace
} // namespace vantor::cli
