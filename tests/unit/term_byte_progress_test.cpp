/*
 * Checks how byte counts are worded and how the progress line is redrawn in place, using a string
 * stream as the terminal.
 */
#include "term/byte_progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::term {
namespace {

TEST(ByteProgress, FormatsBytesInPowersOfTwo) {
  // The unit is picked after rounding: 1023 * 1024 + 1000 bytes would round to 1024.0 KiB, so it
  // moves up to 1.0 MiB.
  const std::pair<std::uint64_t, const char *> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {3 * 1024 * 1024, "3.0 MiB"},
      {1023 * 1024 + 1000, "1.0 MiB"},
      {1024ULL * 1024 * 1024 - 1, "1.0 GiB"},
      {5ULL << 40, "5.0 TiB"},
  };
  for (const auto &[bytes, want] : cases)
    EXPECT_EQ(formatBytes(bytes), want) << bytes;
}

TEST(ByteProgress, SilentWhenNotShown) {
  std::ostringstream err;
  ByteProgress progress(err, false, "copied");
  progress.add(100);
  progress.finish();
  EXPECT_EQ(err.str(), "");
}

TEST(ByteProgress, FinalLineCoversALongerEarlierOne) {
  std::ostringstream err;
  ByteProgress progress(err, true, "copied");
  progress.add(999 * 1024); // drawn at once: "copied 999.0 KiB"
  progress.add(1100000);    // drawn or not, depending on the clock
  progress.finish();
  const std::string out = err.str();
  EXPECT_TRUE(out.starts_with("\rcopied 999.0 KiB\r")) << out;
  // The last text is two characters shorter than the first, so two blanks must cover "iB" unless
  // the second add already did.
  EXPECT_TRUE(out.ends_with("\rcopied 2.0 MiB  \n") || out.ends_with("\rcopied 2.0 MiB\n")) << out;
}

} // namespace
} // namespace vantor::term
