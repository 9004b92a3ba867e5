#include "base/write_all.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>

namespace vantor {
namespace {

// A pipe holds far less than the buffer, so the writer sees partial writes until a slow reader
// has taken everything.
TEST(WriteAll, DeliversEveryByteThroughPartialWrites) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  const Status written = writeAll(fds[1], data);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(received, data);
}

TEST(WriteAll, ReportsTheSystemReason) {
  const Status written = writeAll(-1, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "Bad file descriptor");
  EXPECT_TRUE(writeAll(-1, "")); // nothing to write touches no descriptor
}

} // namespace
} // namespace vantor
