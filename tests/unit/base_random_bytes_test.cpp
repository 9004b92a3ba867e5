#include "base/random_bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace vantor {
namespace {

// Every byte is drawn (a short fill would leave the zero tail) and draws do not repeat.
TEST(RandomBytes, FillsTheWholeBufferFreshEachTime) {
  std::array<unsigned char, 64> first{}, second{};
  ASSERT_TRUE(randomBytes(first));
  ASSERT_TRUE(randomBytes(second));
  EXPECT_NE(first, second);
  const std::array<unsigned char, 16> zeros{};
  EXPECT_FALSE(std::equal(zeros.begin(), zeros.end(), first.end() - 16));
  EXPECT_TRUE(randomBytes(std::span<unsigned char>()));
}

} // namespace
} // namespace vantor
