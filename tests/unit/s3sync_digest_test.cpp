#include "s3sync/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace vantor::s3sync {
namespace {

TEST(Md5File, DigestsTheWholeFileInLowercaseHex) {
  struct Case {
    std::string content;
    const char *md5; // RFC 1321 test suite, and a file larger than one read
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  const std::string path = ::testing::TempDir() + "/md5-file-test";
  for (const Case &c : cases) {
    std::ofstream(path, std::ios::binary) << c.content;
    auto md5 = md5File(path);
    ASSERT_TRUE(md5) << md5.error().message();
    EXPECT_EQ(*md5, c.md5) << c.content.size() << " bytes";
  }
  std::remove(path.c_str());
}

TEST(Md5File, ReportsAMissingFile) {
  auto md5 = md5File("/nonexistent/vantor-md5");
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "open /nonexistent/vantor-md5: No such file or directory");
}

} // namespace
} // namespace vantor::s3sync
