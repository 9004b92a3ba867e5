/*
 * Reads a secret byte by byte from a raw terminal. Since raw mode leaves editing to the program,
 * the loop handles erase, interrupt and end of line itself.
 */
#include "cli/kit/hidden_line.h"

#include "term/raw_mode.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace vantor::cli {

namespace {

constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlU = 0x15;
constexpr char kEscape = 0x1b;
constexpr char kDelete = 0x7f;
constexpr char kBackspace = 0x08;

// One byte; none at the end of input.
Result<std::optional<char>> readByte(int fd, std::string_view what) {
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got == 0) return std::nullopt;
    // A read broken off by a signal (EINTR) is tried again; other errors end the line with a
    // failure.
    if (errno != EINTR) return failf("reading {}: {}", what, std::strerror(errno));
  }
}

// Drops the last UTF-8 character.
void dropLastCharacter(std::string &line) {
  while (!line.empty()) {
    const auto byte = static_cast<unsigned char>(line.back());
    line.pop_back();
    // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (C3 A9) the loop removes A9, goes
    // on, removes the lead byte C3 and stops.
    if ((byte & 0xC0) != 0x80) break;
  }
}

// Skips the rest of an escape sequence (a cursor key sends ESC [ A).
Status skipEscapeSequence(int fd, std::string_view what) {
  VANTOR_TRY_ASSIGN(std::optional<char> next, readByte(fd, what));
  if (!next || (*next != '[' && *next != 'O')) return {};
  for (;;) {
    VANTOR_TRY_ASSIGN(next, readByte(fd, what));
    // A byte from 0x40 to 0x7e ends the sequence: in ESC [ 3 ~ the "3" (0x33) is skipped and "~"
    // (0x7e) is the last.
    if (!next || (*next >= 0x40 && *next <= 0x7e)) return {};
  }
}

} // namespace

Result<std::string> readHiddenLine(int fd, std::string_view what,
                                   const std::function<void()> &prompt) {
  VANTOR_TRY_ASSIGN(term::RawMode raw, term::RawMode::enter(fd));
  if (prompt) prompt();
  std::string line;
  for (;;) {
    VANTOR_TRY_ASSIGN(const std::optional<char> byte, readByte(fd, what));
    // End of input returns what was typed so far, so an empty line is a success with an empty
    // string.
    if (!byte || *byte == kCtrlD || *byte == '\r' || *byte == '\n') return line;
    switch (*byte) {
    case kCtrlC:
      return failf("reading {}: interrupted", what);
    case kCtrlU:
      line.clear();
      break;
    case kDelete:
    case kBackspace:
      dropLastCharacter(line);
      break;
    case kEscape:
      VANTOR_TRY(skipEscapeSequence(fd, what));
      break;
    default:
      // char may be signed, so without the cast UTF-8 bytes above 0x7f could compare as negative
      // and be lost.
      if (static_cast<unsigned char>(*byte) >= 0x20) line += *byte;
    }
  }
}

} // namespace vantor::cli
