/*
 * Turns the raw bytes of a terminal into keys. The reader waits for input, collects bytes until
 * they no longer end inside an escape sequence, decodes the whole batch and queues the keys, which
 * next() hands out one at a time. The decoder keeps no state between calls, so joining a split
 * sequence is the reader's task. Keys can then be turned into the names that screens compare
 * against.
 */
#include "term/keys.h"

#include "base/unicode.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr char kEscape = '\x1b';
// How long the rest of an escape sequence may take to arrive after its first bytes.
constexpr int kSequenceWaitMs = 30;

bool isFinalByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7e;
}
// Takes in the parameter bytes 0x30 to 0x3f as well as the intermediate bytes 0x20 to 0x2f, which
// may also stand before a final byte.
bool isParameterByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3f;
}

// Shared by the "ESC [" and "ESC O" forms, since terminals send arrows either way depending on
// their cursor-key mode.
KeyType arrow(char final) {
  switch (final) {
  case 'A':
    return KeyType::Up;
  case 'B':
    return KeyType::Down;
  case 'C':
    return KeyType::Right;
  case 'D':
    return KeyType::Left;
  case 'Z':
    return KeyType::BackTab;
  default:
    return KeyType::Unknown;
  }
}

// Terminals differ in sending 0x08 or 0x7f for backspace, so both are accepted, as are both
// line-end bytes for enter.
KeyType controlKey(unsigned char byte) {
  switch (byte) {
  case '\r':
  case '\n':
    return KeyType::Enter;
  case '\t':
    return KeyType::Tab;
  case 0x03:
    return KeyType::CtrlC;
  case 0x08:
  case 0x7f:
    return KeyType::Backspace;
  default:
    return KeyType::Unknown;
  }
}

// Decodes the key at the start of `bytes` (which starts with ESC); returns its length.
std::size_t decodeEscape(std::string_view bytes, std::vector<Key> &keys) {
  if (bytes.size() >= 3 && bytes[1] == 'O') {
    keys.push_back(Key{arrow(bytes[2])});
    return 3;
  }
  if (bytes.size() >= 2 && bytes[1] == '[') {
    // For "ESC [ 1 ; 5 A" the scan passes "1;5", stops at index 5 and returns 6 with an Unknown
    // key; for "ESC [ A" it stops at once at index 2 and returns 3 with Up.
    std::size_t i = 2;
    while (i < bytes.size() && isParameterByte(static_cast<unsigned char>(bytes[i])))
      ++i;
    if (i < bytes.size() && isFinalByte(static_cast<unsigned char>(bytes[i]))) {
      // Only a bare sequence is an arrow; with parameters (modifiers) it is some other key.
      keys.push_back(Key{i == 2 ? arrow(bytes[i]) : KeyType::Unknown});
      return i + 1;
    }
    // No final byte follows: what was scanned becomes one Unknown key, and the byte that stopped
    // the scan is decoded afresh as the next key.
    keys.push_back(Key{KeyType::Unknown});
    return i;
  }
  if (bytes.size() >= 2 && bytes[1] == ']') {
    // An operating-system command is a terminal's reply (a late answer to a colour query),
    // never a key: it is swallowed whole, up to its BEL or ESC-backslash terminator.
    std::size_t end = bytes.size();
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (bytes[i] == '\a' ||
          (bytes[i] == kEscape && i + 1 < bytes.size() && bytes[i + 1] == '\\')) {
        end = i + (bytes[i] == '\a' ? 1 : 2);
        break;
      }
    }
    keys.push_back(Key{KeyType::Unknown});
    return end;
  }
  // Only the ESC itself is consumed, so "ESC x" gives the escape key followed by the rune x.
  keys.push_back(Key{KeyType::Escape});
  return 1;
}

} // namespace

std::vector<Key> decodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  // Each branch must consume at least one byte, or this loop would not end.
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == kEscape) {
      bytes.remove_prefix(decodeEscape(bytes, keys));
    } else if (byte < 0x20 || byte == 0x7f) {
      keys.push_back(Key{controlKey(byte)});
      bytes.remove_prefix(1);
    } else {
      const unicode::DecodedRune decoded = unicode::decodeRune(bytes);
      keys.push_back(Key{KeyType::Rune, decoded.rune});
      bytes.remove_prefix(decoded.size);
    }
  }
  return keys;
}

bool endsInPartialEscape(std::string_view bytes) {
  // Only the last ESC matters, because anything before it is already followed by more input. "ESC
  // [ 1 ;" is partial, while "ESC [ A" is not: 'A' is no parameter byte, so the sequence is
  // complete.
  const std::size_t escape = bytes.rfind(kEscape);
  if (escape == std::string_view::npos) return false;
  const std::string_view tail = bytes.substr(escape);
  if (tail.size() == 1) return true;
  if (tail[1] == 'O') return tail.size() == 2;
  if (tail[1] != '[') return false;
  for (std::size_t i = 2; i < tail.size(); ++i)
    if (!isParameterByte(static_cast<unsigned char>(tail[i]))) return false;
  return true;
}

std::string keyName(const Key &key) {
  switch (key.type) {
  case KeyType::Rune: {
    if (key.rune == U' ') return "space";
    std::string text;
    unicode::appendRune(text, key.rune);
    return text;
  }
  case KeyType::Enter:
    return "enter";
  case KeyType::Tab:
    return "tab";
  case KeyType::BackTab:
    return "shift+tab";
  case KeyType::Backspace:
    return "backspace";
  case KeyType::Escape:
    return "esc";
  case KeyType::CtrlC:
    return "ctrl+c";
  case KeyType::Up:
    return "up";
  case KeyType::Down:
    return "down";
  case KeyType::Right:
    return "right";
  case KeyType::Left:
    return "left";
  case KeyType::Unknown:
    break;
  }
  return "unknown";
}

KeyReader::KeyReader(int fd, Context context) : fd_(fd), wait_(fd, std::move(context)) {}

KeyReader::~KeyReader() = default;

Result<Key> KeyReader::next() {
  // One read may bring several keys, for example pasted text; they are handed out from the queue
  // before the terminal is read again.
  while (pending_.empty())
    VANTOR_TRY(fill());
  Key key = pending_.front();
  pending_.pop_front();
  return key;
}

// Waits for bytes on the terminal and decodes them into pending keys.
Status KeyReader::fill() {
  VANTOR_TRY(wait_.ready());
  std::string bytes;
  char chunk[64];
  while (true) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failf("reading the terminal: {}", std::strerror(errno));
    if (got == 0) return fail("the terminal closed");
    bytes.append(chunk, static_cast<std::size_t>(got));
    // Bytes add up across reads, so "ESC" followed by "[A" is decoded as one Up key and not as
    // escape, '[' and 'A'.
    if (!endsInPartialEscape(bytes)) break;
    pollfd rest{fd_, POLLIN, 0};
    // Silence means that nothing more belongs to the sequence: a lone ESC is then decoded as the
    // escape key. The wait starts anew after each read.
    if (::poll(&rest, 1, kSequenceWaitMs) <= 0) break;
  }
  for (const Key &key : decodeKeys(bytes))
    pending_.push_back(key);
  return {};
}

} // namespace vantor::term
