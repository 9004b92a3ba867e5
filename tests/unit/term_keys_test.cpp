/*
 * Checks the way from terminal bytes to keys and key names. decodeKeys turns a finished buffer
 * into keys, endsInPartialEscape tells whether more bytes may still belong to the last sequence,
 * and KeyReader reads a descriptor until it has a key, meets end of file or its context ends.
 * Pipes stand in for the terminal, so a sequence can be split at a chosen byte.
 */
#include "term/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace vantor::term {
namespace {

Key rune(char32_t r) {
  return Key{KeyType::Rune, r};
}
Key key(KeyType type) {
  return Key{type};
}

TEST(Keys, DecodesBytes) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<Key> want;
  };
  // ESC alone is the Escape key, but ESC followed by [ or O starts a sequence. A well-formed
  // sequence with no key of its own, such as ESC [ 1 ; 5 C, is swallowed whole as one Unknown, so
  // its tail is not taken for typed letters.
  const Case cases[] = {
      {"letters", "yN", {rune(U'y'), rune(U'N')}},
      {"UTF-8 runes", "ä日", {rune(U'ä'), rune(U'日')}},
      {"enter as CR or LF", "\r\n", {key(KeyType::Enter), key(KeyType::Enter)}},
      {"tab, ctrl+c, backspace",
       "\t\x03\x7f",
       {key(KeyType::Tab), key(KeyType::CtrlC), key(KeyType::Backspace)}},
      {"CSI arrows",
       "\x1b[C\x1b[D\x1b[A\x1b[B",
       {key(KeyType::Right), key(KeyType::Left), key(KeyType::Up), key(KeyType::Down)}},
      {"SS3 arrows", "\x1bOC\x1bOD", {key(KeyType::Right), key(KeyType::Left)}},
      {"shift+tab", "\x1b[Z", {key(KeyType::BackTab)}},
      {"a lone escape", "\x1b", {key(KeyType::Escape)}},
      {"escape before a letter", "\x1bx", {key(KeyType::Escape), rune(U'x')}},
      {"a modified arrow is no plain arrow", "\x1b[1;5C", {key(KeyType::Unknown)}},
      {"another control byte", "\x01", {key(KeyType::Unknown)}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(decodeKeys(c.bytes), c.want) << c.name;
}

TEST(Keys, TellsAPartialEscapeSequence) {
  EXPECT_TRUE(endsInPartialEscape("\x1b"));
  EXPECT_TRUE(endsInPartialEscape("ab\x1b["));
  EXPECT_TRUE(endsInPartialEscape("\x1b[1;5"));
  EXPECT_TRUE(endsInPartialEscape("\x1bO"));
  EXPECT_FALSE(endsInPartialEscape("\x1b[C"));
  EXPECT_FALSE(endsInPartialEscape("\x1bOC"));
  EXPECT_FALSE(endsInPartialEscape("y"));
  // ESC and a plain letter are two finished keys, so there is nothing to wait for.
  EXPECT_FALSE(endsInPartialEscape("\x1bx"));
}

// Owns both ends of a pipe. A test that closes an end early must set it to -1, or the destructor
// would close that number again.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void write(std::string_view bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
};

TEST(KeyReader, ReadsKeysAndJoinsASplitSequence) {
  Pipe pipe;
  KeyReader reader(pipe.fds[0], Context());
  // One write holds a whole key and the start of another. The reader must hand out y and keep ESC
  // [ until the C arrives 5 ms later.
  pipe.write("y\x1b[");
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pipe.write("C");
  });
  EXPECT_EQ(reader.next().value(), rune(U'y'));
  EXPECT_EQ(reader.next().value(), key(KeyType::Right));
  late.join();
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  // With the write end closed and nothing left to decode, the next read reports the closed
  // terminal.
  const auto closed = reader.next();
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "the terminal closed");
}

TEST(KeyReader, ACancelledContextEndsTheWait) {
  Pipe pipe;
  const Context context = Context().withCancel();
  KeyReader reader(pipe.fds[0], context);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    context.cancel();
  });
  // Nothing is ever written and the write end stays open, so only the cancel can end this wait.
  const auto got = reader.next();
  canceller.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(errors::is(got.error(), Context::canceledError()));

  Pipe idle;
  // The same wait ended by a deadline must report a different error from a cancel.
  KeyReader timed(idle.fds[0], Context().withTimeout(std::chrono::milliseconds(20)));
  const auto expired = timed.next();
  ASSERT_FALSE(expired.has_value());
  EXPECT_TRUE(errors::is(expired.error(), Context::deadlineExceededError()));
}

} // namespace
} // namespace vantor::term

namespace vantor::term {
namespace {

TEST(KeyName, TextOrKeystroke) {
  // Printable keys are named by their text, except the blank, which becomes "space". A reply
  // starting with ESC ] runs up to BEL or ESC \, and that closing ESC belongs to it, so the q
  // behind it is still read as a key.
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
      {"q", {"q"}},
      {"ä", {"ä"}},
      {" ", {"space"}},
      {"\t\x1b[Z", {"tab", "shift+tab"}},
      {"\x1b[C\x1b[D\x1b[A\x1b[B", {"right", "left", "up", "down"}},
      {"\x1b", {"esc"}},
      {"\x03\r\x7f", {"ctrl+c", "enter", "backspace"}},
      {"\x1b[1;5C", {"unknown"}},
      // A late reply to the background query is no escape key.
      {"\x1b]11;rgb:0000/0000/0000\x07\x1b[?62;22cq", {"unknown", "unknown", "q"}},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", {"unknown", "q"}},
  };
  for (const auto &[bytes, names] : cases) {
    std::vector<std::string> got;
    for (const Key &key : decodeKeys(bytes))
      got.push_back(keyName(key));
    EXPECT_EQ(got, names) << bytes;
  }
}

} // namespace
} // namespace vantor::term
