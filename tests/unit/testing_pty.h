// A pseudo-terminal pair for tests: the slave side is the terminal under test, the master side
// plays the terminal emulator.
#pragma once

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace vantor::testing {

struct TestPty {
  int master = -1, slave = -1;
  TestPty() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~TestPty() {
    ::close(master);
    ::close(slave);
  }
  TestPty(const TestPty &) = delete;
  TestPty &operator=(const TestPty &) = delete;
};

} // namespace vantor::testing
