#include "term/hidden_line.h"
#include "testing_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vantor::term {
namespace {

struct Typed {
  Result<std::optional<std::string>> line;
  std::string shown; // what the terminal emulator received while the keys were typed
};

// Types `keys` once the prompt ran (the terminal is raw by then) and reads the line.
Typed typeAtPrompt(const std::string &keys, const Context &context = Context()) {
  testing::TestPty pty;
  termios before{};
  ::tcgetattr(pty.slave, &before);
  Typed typed{readHiddenLine(pty.slave, context,
                             [&] {
                               EXPECT_EQ(::write(pty.master, keys.data(), keys.size()),
                                         static_cast<ssize_t>(keys.size()));
                             }),
              {}};
  termios after{};
  ::tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "terminal mode not put back";
  char buffer[256];
  for (pollfd echo{pty.master, POLLIN, 0}; ::poll(&echo, 1, 50) > 0;) {
    const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
    if (n <= 0) break;
    typed.shown.append(buffer, static_cast<std::size_t>(n));
  }
  return typed;
}

TEST(HiddenLine, EditsTheLineWithoutShowingIt) {
  struct Case {
    std::string keys;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"secret\r", "secret"},
      {"token\n", "token"},
      {"\r", ""},
      {"hf_typo\x7f\x7f\x7f\x7fsecret\x1b[Dx\r", "hf_secretx"}, // Backspace; cursor key ignored
      {"t\xc3\xb6k\x7f\x7fo\x08!\r", "t!"}, // Backspace removes a whole UTF-8 character
      {"wrong\x15k-123\r", "k-123"},        // Ctrl-U clears the line
      {"a\tb\x01\x1bxc\r", "abc"},          // other controls and an Alt-key pair are dropped
      {"partial\x04", "partial"},           // Ctrl-D ends the input with what was typed
      {"\x04", std::nullopt},               // ... and with nothing when nothing was
      {"first\rsecond\r", "first"},
  };
  for (const Case &c : cases) {
    const Typed typed = typeAtPrompt(c.keys);
    ASSERT_TRUE(typed.line) << typed.line.error().message();
    EXPECT_EQ(*typed.line, c.line) << c.keys;
    EXPECT_EQ(typed.shown, "") << c.keys;
  }
}

TEST(HiddenLine, CtrlCAndTheContextEndTheRead) {
  const Typed interrupted = typeAtPrompt("half\x03rest\r");
  ASSERT_FALSE(interrupted.line);
  EXPECT_EQ(interrupted.line.error().message(), "interrupted");

  const Context cancelled = Context().withCancel();
  cancelled.cancel();
  const Typed ended = typeAtPrompt("never ended", cancelled);
  ASSERT_FALSE(ended.line);
  EXPECT_TRUE(errors::is(ended.line.error(), Context::canceledError()));
}

} // namespace
} // namespace vantor::term
