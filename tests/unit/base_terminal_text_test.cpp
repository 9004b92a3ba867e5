#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::text {
namespace {

struct Case {
  std::string input;
  std::string want;
};

TEST(TerminalSafe, MakesEveryControlVisible) {
  const Case cases[] = {
      {"plain text, tabs\tand\nnewlines", "plain text, tabs\tand\nnewlines"},
      {"caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe4\xb8\xad \xf0\x9f\x9a\x80",
       "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe4\xb8\xad \xf0\x9f\x9a\x80"},
      {"\x1b]0;owned\a", "^[]0;owned^G"},
      {"\x1b]52;c;aGVsbG8=\a", "^[]52;c;aGVsbG8=^G"},
      {"\x1b[2Jx\x1b[31mred", "^[[2Jx^[[31mred"},
      {"a\rb\bc\x7f", "a^Mb^Hc^?"},
      {"\xc2\x9bJ", "\\u009bJ"},                              // C1 CSI as a code point
      {"\x9bJ", "\\x9bJ"},                                    // C1 CSI as a lone byte
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"}, // C1 bounds; NBSP is text
      {"\xff\xc3", "\\xff\\xc3"},                             // invalid and truncated UTF-8
      {"\xe2\x80\x9b", "\xe2\x80\x9b"}, // 0x9B inside a valid rune is not a control
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(terminalSafe(c.input), c.want) << c.input;
}

TEST(TerminalSafe, AppendsToWhatIsThere) {
  std::string out = "\x1b[1mown\x1b[m ";
  appendTerminalSafe(out, "\x1b[2J");
  EXPECT_EQ(out, "\x1b[1mown\x1b[m ^[[2J");
}

TEST(SgrOnly, KeepsColoursAndDropsEveryOtherSequence) {
  const Case cases[] = {
      {"plain\ttext\r", "plain\ttext\r"},
      {"\x1b[31mred\x1b[0m \x1b[1;38;2;1;2;3mtrue\x1b[m",
       "\x1b[31mred\x1b[0m \x1b[1;38;2;1;2;3mtrue\x1b[m"},
      {"a\x1b[2Jb\x1b[Hc\x1b[?1049hd\x1b[38:2:1:2:3me\x1b[1 mf", "abcdef"}, // other CSI
      {"a\x1b]0;title\ab", "ab"},                                           // OSC to BEL
      {"a\x1b]52;c;aGVsbG8=\x1b\\b", "ab"},                                 // OSC to ST
      {"a\x1b]8;;http://x\xc2\x9cz", "az"},                                 // OSC to C1 ST
      {"a\x1bPq#0;1\x1b\\b\x1b_apc\x1b\\c\x1b^pm\ad", "abcd"},              // DCS, APC, PM
      {"a\x1b]0;never ends", "a"},
      {"a\x1b=b\x1b(Bc\x1b#8d\x1b", "abcd"}, // ESC + characters
      {"a\x1b[31", "a"},                     // cut short
      {"a\x1b[3\a1mb", "a1mb"},              // a control breaks the sequence off
      {"a\xc2\x9bJb\x9bJc", "aJbJc"},        // C1 as code point and as lone byte
      {"a\a\b\x7f\x0cz", "az"},
      {"caf\xc3\xa9 \xe2\x80\x9c\xe4\xb8\xad\xff", "caf\xc3\xa9 \xe2\x80\x9c\xe4\xb8\xad\xff"},
  };
  for (const Case &c : cases) {
    std::string scratch;
    EXPECT_EQ(sgrOnly(c.input, scratch), c.want) << c.input;
  }
}

TEST(SgrOnly, HandsCleanTextBackWithoutCopying) {
  const std::string line = "\x1b[32mINFO\x1b[m served \xe2\x9c\x93";
  std::string scratch;
  EXPECT_EQ(sgrOnly(line, scratch).data(), line.data());
  EXPECT_TRUE(scratch.empty());
}

} // namespace
} // namespace vantor::text
