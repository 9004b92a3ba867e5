/*
 * Checks that readSecretLine takes one line per call from a stream, strips blanks and a carriage
 * return around it, accepts a last line without a newline, and fails when only whitespace is
 * found.
 */
#include "cli/secret_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

TEST(SecretLine, ReadsOneTrimmedLine) {
  std::istringstream two(" first \r\nsecond\n");
  EXPECT_EQ(readSecretLine(two, "token").value(), "first");
  EXPECT_EQ(readSecretLine(two, "token").value(), "second");
  std::istringstream unterminated("value");
  EXPECT_EQ(readSecretLine(unterminated, "token").value(), "value");
  for (const char *empty : {"", "\n", "  \t\n"}) {
    std::istringstream in(empty);
    auto result = readSecretLine(in, "secret access key");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "no secret access key on stdin");
  }
}

} // namespace
} // namespace vantor::cli
