/*
 * Checks how the terminal's background colour is found and judged dark or light. The first tests
 * feed fixed texts to the parsers; the others open a pseudo-terminal, where queryBackground talks
 * to the slave side and a thread, or nobody, answers on the master side. The query asks for the
 * colour and then for the terminal's attributes, and the second answer tells that no colour is
 * coming.
 */
#include "term/background.h"
#include "testing_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace vantor::term {
namespace {

TEST(Background, ParsesTheTerminalsReply) {
  struct Case {
    const char *name;
    std::string reply;
    std::optional<Rgb> want;
  };
  // Channels of different lengths are scaled to 0..255: "f" is the full 255, "8" gives 8 * 255 /
  // 15 = 136, and "8080" gives 128. Without a terminator, or with a channel missing or longer than
  // four digits, there is no result.
  const Case cases[] = {
      {"four digits, BEL", "\x1b]11;rgb:ffff/ffff/ffff\a", Rgb{255, 255, 255}},
      {"four digits, ST", "\x1b]11;rgb:1e1e/1e1e/2e2e\x1b\\", Rgb{30, 30, 46}},
      {"two digits", "\x1b]11;rgb:28/2c/34\a", Rgb{40, 44, 52}},
      {"one digit", "\x1b]11;rgb:f/0/8\a", Rgb{255, 0, 136}},
      {"rgba", "\x1b]11;rgba:0000/0000/0000/ffff\a", Rgb{0, 0, 0}},
      {"after other input, before the attributes", "x\x1b]11;rgb:0000/8080/ffff\a\x1b[?62;22c",
       Rgb{0, 128, 255}},
      {"only the attributes answer", "\x1b[?1;2c", std::nullopt},
      {"unterminated", "\x1b]11;rgb:ffff/ffff/ffff", std::nullopt},
      {"a colour name", "\x1b]11;white\a", std::nullopt},
      {"a channel missing", "\x1b]11;rgb:ffff/ffff\a", std::nullopt},
      {"not hex", "\x1b]11;rgb:ffff/zzzz/ffff\a", std::nullopt},
      {"five digits", "\x1b]11;rgb:fffff/0/0\a", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parseBackgroundReply(c.reply), c.want) << c.name;
}

TEST(Background, DarkOrLight) {
  EXPECT_TRUE(isDark(Rgb{0, 0, 0}));
  EXPECT_TRUE(isDark(Rgb{30, 30, 46}));
  EXPECT_TRUE(isDark(Rgb{0, 0, 238})); // saturated blue is dark
  EXPECT_FALSE(isDark(Rgb{255, 255, 255}));
  EXPECT_FALSE(isDark(Rgb{253, 246, 227})); // solarized light
  // A plain average would hardly tell these apart: 85 for this green, 79 for the blue above. The
  // channels have to carry different weights.
  EXPECT_FALSE(isDark(Rgb{0, 255, 0}));     // bright green is light

  // The last field is the background, even when there are three. 0 and 8 are dark, 7 and 15 light;
  // a name such as "default", a number above 15 or an empty text gives no answer.
  EXPECT_EQ(darkFromColorFgBg("15;0"), true);
  EXPECT_EQ(darkFromColorFgBg("0;15"), false);
  EXPECT_EQ(darkFromColorFgBg("0;default;7"), false);
  EXPECT_EQ(darkFromColorFgBg("7;8"), true);
  EXPECT_EQ(darkFromColorFgBg("15;default"), std::nullopt);
  EXPECT_EQ(darkFromColorFgBg("0;16"), std::nullopt);
  EXPECT_EQ(darkFromColorFgBg(""), std::nullopt);
}

using testing::TestPty;

// What the program sent, up to the end of the background query.
std::string readQuery(const TestPty &pty) {
  std::string got;
  char buf[64];
  // One read may return only part of the query, so reading goes on until its closing attributes
  // request has arrived.
  while (got.find("\x1b[c") == std::string::npos) {
    const ssize_t n = ::read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Background, AsksTheTerminal) {
  TestPty pty;
  std::string query;
  // The answer must come from another thread, because queryBackground blocks this one while it
  // waits.
  std::thread terminal([&] {
    query = readQuery(pty);
    const std::string reply = "\x1b]11;rgb:fdfd/f6f6/e3e3\x1b\\\x1b[?62;c";
    ASSERT_EQ(::write(pty.master, reply.data(), reply.size()), ssize_t(reply.size()));
  });
  const auto started = std::chrono::steady_clock::now();
  const auto background = queryBackground(pty.slave, pty.slave, std::chrono::seconds(5));
  const auto took = std::chrono::steady_clock::now() - started;
  // Must come before query is read below, as the thread writes that variable.
  terminal.join();
  EXPECT_EQ(query, "\x1b]11;?\a\x1b[c");
  EXPECT_EQ(background, (Rgb{253, 246, 227}));
  // The wait ends with the terminal's answer, not with the time limit.
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(Background, ATerminalThatOnlyAnswersAttributesCannotSay) {
  TestPty pty;
  std::thread terminal([&] {
    readQuery(pty);
    const std::string reply = "\x1b[?1;2c";
    ASSERT_EQ(::write(pty.master, reply.data(), reply.size()), ssize_t(reply.size()));
  });
  const auto started = std::chrono::steady_clock::now();
  // The attributes reply without a colour before it settles the matter, so the result comes well
  // before the 5 second limit.
  EXPECT_EQ(queryBackground(pty.slave, pty.slave, std::chrono::seconds(5)), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  terminal.join();
}

TEST(Background, ASilentTerminalCostsOnlyTheTimeLimit) {
  TestPty pty;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(queryBackground(pty.slave, pty.slave, std::chrono::milliseconds(100)), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - started;
  // Shows that the call really waited for an answer; 90 instead of 100 leaves room for timer
  // rounding.
  EXPECT_GE(took, std::chrono::milliseconds(90));
  EXPECT_LT(took, std::chrono::seconds(2));
}

} // namespace
} // namespace vantor::term
