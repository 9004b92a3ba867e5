#include "term/hidden_line.h"

#include "term/raw_mode.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace vantor::term {

namespace {

// A wait for a key looks at the context this often.
constexpr int kCheckContextMs = 100;

constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kCtrlU = 0x15;
constexpr char kEscape = 0x1b;
constexpr char kDelete = 0x7f;
constexpr char kBackspace = 0x08;

// One byte once it arrives; none at the end of input. Bytes are taken one at a time, so whatever
// is typed after the line stays for the next reader.
Result<std::optional<char>> readByte(int fd, const Context &context) {
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kCheckContextMs);
    if (auto ended = context.error()) return fail(*ended);
    if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
    if (ready <= 0) continue;
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got == 0) return std::nullopt;
    if (errno != EINTR && errno != EAGAIN) return fail(std::strerror(errno));
  }
}

// Drops the last UTF-8 character.
void dropLastCharacter(std::string &line) {
  while (!line.empty()) {
    const auto byte = static_cast<unsigned char>(line.back());
    line.pop_back();
    if ((byte & 0xC0) != 0x80) break;
  }
}

// Skips the rest of an escape sequence (a cursor key sends ESC [ A).
Status skipEscapeSequence(int fd, const Context &context) {
  VANTOR_TRY_ASSIGN(std::optional<char> next, readByte(fd, context));
  if (!next || (*next != '[' && *next != 'O')) return {};
  for (;;) {
    VANTOR_TRY_ASSIGN(next, readByte(fd, context));
    if (!next || (*next >= 0x40 && *next <= 0x7e)) return {};
  }
}

} // namespace

Result<std::optional<std::string>> readHiddenLine(int fd, const Context &context,
                                                  const std::function<void()> &prompt) {
  VANTOR_TRY_ASSIGN(RawMode raw, RawMode::enter(fd));
  if (prompt) prompt();
  std::string line;
  for (;;) {
    VANTOR_TRY_ASSIGN(const std::optional<char> byte, readByte(fd, context));
    if (!byte || *byte == kCtrlD) {
      if (line.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::move(line));
    }
    switch (*byte) {
    case '\r':
    case '\n':
      return std::optional<std::string>(std::move(line));
    case kCtrlC:
      return fail("interrupted");
    case kCtrlU:
      line.clear();
      break;
    case kDelete:
    case kBackspace:
      dropLastCharacter(line);
      break;
    case kEscape:
      VANTOR_TRY(skipEscapeSequence(fd, context));
      break;
    default:
      if (static_cast<unsigned char>(*byte) >= 0x20) line += *byte;
    }
  }
}

} // namespace vantor::term
