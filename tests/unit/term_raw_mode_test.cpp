/*
 * Checks that RawMode changes a terminal's mode and puts it back: at the end of a scope, by an
 * explicit restore, and through restoreTerminalFromSignal. A pseudo-terminal gives each test a
 * real terminal of its own, whose flags are read afresh after each step. Size queries and the
 * failure on a pipe are covered too.
 */
#include "term/raw_mode.h"
#include "term/tty.h"
#include "testing_pty.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantor::term {
namespace {

struct Pty : testing::TestPty {
  tcflag_t localFlags() const {
    termios state{};
    ::tcgetattr(slave, &state);
    return state.c_lflag;
  }
};

// Cooked needs all three flags and raw needs none of them, so a half-restored terminal passes
// neither check.
bool cooked(tcflag_t flags) {
  return (flags & ICANON) && (flags & ECHO) && (flags & ISIG);
}
bool raw(tcflag_t flags) {
  return !(flags & (ICANON | ECHO | ISIG));
}

TEST(RawMode, GuardRestoresOnEveryWayOut) {
  Pty pty;
  ASSERT_TRUE(cooked(pty.localFlags()));
  {
    auto mode = RawMode::enter(pty.slave);
    ASSERT_TRUE(mode.has_value()) << mode.error().message();
    EXPECT_TRUE(raw(pty.localFlags()));
    // A moved guard restores once, from its new owner.
    RawMode moved = std::move(*mode);
    EXPECT_TRUE(raw(pty.localFlags()));
  }
  EXPECT_TRUE(cooked(pty.localFlags()));

  auto mode = RawMode::enter(pty.slave);
  ASSERT_TRUE(mode.has_value());
  // The guard is still alive here, so its destructor runs later on a terminal that is already
  // restored.
  mode->restore();
  EXPECT_TRUE(cooked(pty.localFlags()));
}

TEST(RawMode, SignalPathRestoresTheOutermostState) {
  Pty pty;
  auto outer = RawMode::enter(pty.slave);
  ASSERT_TRUE(outer.has_value());
  // The inner guard finds a terminal that is already raw. Going back to its saved state would
  // leave it raw, so the signal path must use the outer one.
  auto inner = RawMode::enter(pty.slave);
  ASSERT_TRUE(inner.has_value());
  restoreTerminalFromSignal();
  EXPECT_TRUE(cooked(pty.localFlags()));
  inner->restore();
  outer->restore();
  // Once no guard is live the signal path leaves the terminal alone.
  termios state{};
  ::tcgetattr(pty.slave, &state);
  cfmakeraw(&state);
  ::tcsetattr(pty.slave, TCSANOW, &state);
  restoreTerminalFromSignal();
  EXPECT_TRUE(raw(pty.localFlags()));
}

TEST(RawMode, FailsOnSomethingThatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(isTerminal(fds[0]));
  EXPECT_FALSE(RawMode::enter(fds[0]).has_value());
  EXPECT_FALSE(terminalSize(fds[0]).has_value());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Tty, SizeOfAPseudoTerminal) {
  Pty pty;
  EXPECT_TRUE(isTerminal(pty.slave));
  winsize window{};
  window.ws_row = 20;
  window.ws_col = 90;
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &window), 0);
  const auto size = terminalSize(pty.slave);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 90);
  EXPECT_EQ(size->rows, 20);
}

} // namespace
} // namespace vantor::term
