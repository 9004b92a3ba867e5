/*
 * Runs runProgram with ProbeModel on pipes and on a pseudo-terminal, and tests ScreenWriter and
 * Channel on their own. The model's init returns a background task; its result reaches update as a
 * message, which starts a timer whose message arrives the same way. What arrives is noted in seen,
 * and view turns that list into the frame, so one run shows both the order of delivery and the
 * drawing. Helper threads type or cancel, because runProgram blocks the calling thread until the
 * program ends.
 */
#include "term/channel.h"
#include "term/event_loop.h"
#include "term/screen_writer.h"
#include "testing_pty.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vantor::term {
namespace {

using namespace std::chrono_literals;

// Result of the background task; update tells messages apart by their C++ type through any_cast.
struct Loaded {
  int value = 0;
};
struct Fired {};

// Loads a value in the background, then waits for a timer, then quits on "q" (or on any key
// when `quitOnAnyKey`). Its view lists what it saw.
class ProbeModel : public Model {
public:
  std::vector<std::string> seen;
  WindowSizeMsg size;
  bool quitOnAnyKey = false;

  Cmds init() override {
    return {Cmd::task([](const Context &) -> Msg { return Loaded{42}; })};
  }
  // Each returned command leads to a later message or ends the program. An empty list means there
  // is nothing to start, and the loop goes on waiting.
  Cmds update(const Msg &msg) override {
    if (const auto *loaded = std::any_cast<Loaded>(&msg)) {
      seen.push_back("loaded " + std::to_string(loaded->value));
      // The timer starts only once the value has arrived, so "loaded 42" is noted before "fired".
      return {Cmd::after(10ms, [](Cmd::Clock::time_point) -> Msg { return Fired{}; })};
    }
    if (std::any_cast<Fired>(&msg)) seen.push_back("fired");
    if (const auto *s = std::any_cast<WindowSizeMsg>(&msg)) size = *s;
    if (const auto *key = std::any_cast<KeyMsg>(&msg)) {
      seen.push_back("key " + key->key);
      if (key->key == "q" || quitOnAnyKey) return {Cmd::quit()};
    }
    return {};
  }
  View view() const override {
    std::string text = "probe";
    for (const std::string &s : seen)
      text += "\n" + s;
    // The second field asks for the alternate screen. It turns false once "key q" is the last
    // entry, which is why a run ended by q leaves its last frame on the normal screen.
    return View{text, seen.empty() || seen.back() != "key q"};
  }
};

// Reads until end of file, an error or 200 ms of silence, so it also returns when the other end
// stays open.
std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

TEST(EventLoop, DeliversResultsTimersAndKeysThenLeavesTheLastFrame) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ProbeModel model;
  std::thread typist([&] {
    // Keys only after the timer, so the order below is fixed.
    std::this_thread::sleep_for(150ms);
    // Four bytes make two keys: ESC [ Z is shift+tab, then q quits.
    ASSERT_EQ(::write(in[1], "\x1b[Zq", 4), 4);
  });
  const Status result = runProgram(Context(), model, Terminal{in[0], out[1]});
  typist.join();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(model.seen, (std::vector<std::string>{"loaded 42", "fired", "key shift+tab", "key q"}));
  ::close(out[1]);
  // Our write end is closed by now, so the read finds end of file instead of waiting out the
  // silence.
  const std::string written = readAll(out[0]);
  const std::size_t entered = written.find("\x1b[?1049h");
  const std::size_t left = written.find("\x1b[?1049l");
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(entered, left);
  // The final frame follows on the normal screen, line by line, with the cursor shown.
  EXPECT_NE(written.find("\x1b[?25h", left), std::string::npos);
  EXPECT_TRUE(written.ends_with("probe\x1b[m\r\nloaded 42\x1b[m\r\nfired\x1b[m\r\nkey "
                                "shift+tab\x1b[m\r\nkey q\x1b[m\r\n"))
      << written;
  for (int fd : {in[0], in[1], out[0]})
    ::close(fd);
}

TEST(EventLoop, EndsWithItsContextAndRestoresTheTerminal) {
  testing::TestPty pty;
  winsize window{};
  window.ws_row = 12;
  window.ws_col = 40;
  // The size set on the master side is what the program sees on the slave side.
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &window), 0);
  ProbeModel model;
  const Context ctx = Context().withCancel();
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  const Status result = runProgram(ctx, model, Terminal{pty.slave, pty.slave});
  stopper.join();
  // A cancelled context is a normal end here, not an error.
  EXPECT_TRUE(result);
  EXPECT_EQ(model.size.width, 40);
  EXPECT_EQ(model.size.height, 12);
  termios state{};
  ::tcgetattr(pty.slave, &state);
  // Line mode and echo are on again, so raw mode was undone.
  EXPECT_TRUE(state.c_lflag & ICANON);
  EXPECT_TRUE(state.c_lflag & ECHO);
  const std::string written = readAll(pty.master);
  EXPECT_NE(written.find("\x1b[?1049l"), std::string::npos);
  // The view still asks for the alternate screen: no frame is left behind.
  EXPECT_TRUE(written.ends_with("\x1b[?25h")) << written;
}

TEST(EventLoop, ClosedInputIsAnError) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(in[1]);
  ProbeModel model;
  std::thread drain([&] { readAll(out[0]); });
  // The write end of the input was closed beforehand, so the program meets end of file where it
  // expects keys.
  const Status result = runProgram(Context(), model, Terminal{in[0], out[1]});
  ::close(out[1]);
  drain.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "the terminal closed");
  ::close(in[0]);
  ::close(out[0]);
}

TEST(ScreenWriter, RedrawsOnlyChangesAndClearsAfterAResize) {
  ScreenWriter screen;
  EXPECT_EQ(screen.draw("a"), ""); // not entered yet
  EXPECT_EQ(screen.enter(), "\x1b[?1049h\x1b[?25l\x1b[2J");
  screen.setRows(3);
  const std::string first = screen.draw("ab\ncd");
  // The first frame clears the screen, then places each line by row. The jump to row 3 with an
  // erase removes what may stand below the two lines.
  EXPECT_EQ(first, "\x1b[?2026h\x1b[m\x1b[2J\x1b[1;1Hab\x1b[m\x1b[2;1Hcd\x1b[m\x1b[3;1H\x1b[J"
                   "\x1b[?2026l");
  EXPECT_EQ(screen.draw("ab\ncd"), "");
  // One changed letter sends both lines again, but without the full clear. An unchanged frame, as
  // just above, sends nothing.
  EXPECT_EQ(screen.draw("ab\nce"),
            "\x1b[?2026h\x1b[m\x1b[1;1Hab\x1b[m\x1b[2;1Hce\x1b[m\x1b[3;1H\x1b[J\x1b[?2026l");
  screen.invalidate();
  // After invalidate the same text is drawn again with a full clear, since the old screen content
  // can no longer be relied on.
  EXPECT_NE(screen.draw("ab\nce").find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(screen.leave(""), "\x1b[m\x1b[?1049l\x1b[?25h");
  // Leaving a second time writes nothing, not even the text handed in.
  EXPECT_EQ(screen.leave("x"), "");
}

TEST(Channel, BoundedSendWaitsAndEndsWithTheContextOrClose) {
  Channel<int> channel(2);
  EXPECT_TRUE(channel.send(1, Context()));
  EXPECT_TRUE(channel.send(2, Context()));
  // Both slots are taken and nobody receives, so this send can end only by its deadline.
  const Context short_ = Context().withTimeout(20ms);
  EXPECT_FALSE(channel.send(3, short_)); // full until the deadline
  std::thread taker([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(channel.receive(Context()), 1);
  });
  // Blocks until the taker frees a slot. The refused 3 was never queued, so the value is queued
  // once.
  EXPECT_TRUE(channel.send(3, Context())); // room appears
  taker.join();
  channel.close();
  EXPECT_FALSE(channel.send(4, Context()));
  // Queued values outlive the close.
  EXPECT_EQ(channel.receive(Context()), 2);
  EXPECT_EQ(channel.receive(Context()), 3);
  // Closed and empty gives nullopt at once, though this context never ends.
  EXPECT_EQ(channel.receive(Context()), std::nullopt);
}

} // namespace
} // namespace vantor::term
