/*
 * Checks MD5 digests of whole files and of byte ranges against known values, in hex and in base64.
 * md5File takes a path and md5Range an already open LocalFile; both report failures as errors that
 * name the file.
 */
#include "s3sync/digest.h"
#include "s3sync/local_file.h"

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
    const char *base64;
  };
  // Both forms encode the same 16 digest bytes: 32 hex digits, or 24 base64 characters ending in
  // "==".
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "1B2M2Y8AsgTpgAmY7PhCfg=="},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "kAFQmDzST7DWlj99KOF/cg=="},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "V+30oivjyVWsSdouIQe2eg=="},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "dwfWrk4CfHDuoqk1wilvIQ=="},
  };
  const std::string path = ::testing::TempDir() + "/md5-file-test";
  for (const Case &c : cases) {
    // Opening the stream truncates the file, so each case replaces the previous content.
    std::ofstream(path, std::ios::binary) << c.content;
    auto md5 = md5File(path);
    ASSERT_TRUE(md5) << md5.error().message();
    EXPECT_EQ(md5->hex(), c.md5) << c.content.size() << " bytes";
    EXPECT_EQ(md5->base64(), c.base64) << c.content.size() << " bytes";
  }
  std::remove(path.c_str());
}

TEST(Md5Range, DigestsAPartWithoutMovingTheFileOffset) {
  const std::string path = ::testing::TempDir() + "/md5-range-test";
  std::ofstream(path, std::ios::binary) << "xxabcyy";
  auto file = LocalFile::open(path);
  ASSERT_TRUE(file);
  // Offset 2 with length 3 selects "abc", hence the same digest as in the table above.
  auto part = md5Range(*file, 2, 3);
  ASSERT_TRUE(part) << part.error().message();
  EXPECT_EQ(part->hex(), "900150983cd24fb0d6963f7d28e17f72");
  char first = 0;
  // A failed read counts as 0 bytes here. Getting the first x shows that the file offset is still
  // 0.
  ASSERT_EQ(file->read(&first, 1).value_or(0), 1U);
  EXPECT_EQ(first, 'x');

  // Bytes 5 to 7 are asked for, but the file has 7 bytes and ends at index 6. A short range is an
  // error, not a digest of what was there.
  auto beyond = md5Range(*file, 5, 3);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(),
            "read " + path + ": the file ended before its announced size");
  std::remove(path.c_str());
}

TEST(Md5File, ReportsAMissingFile) {
  auto md5 = md5File("/nonexistent/vantor-md5");
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "open /nonexistent/vantor-md5: No such file or directory");
}

} // namespace
} // namespace vantor::s3sync
