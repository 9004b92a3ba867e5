/*
 * Finds out whether the terminal's background is dark, trying the environment variable before the
 * slower question to the terminal. For the latter, queryBackground() switches to raw mode, writes
 * the query and gathers the raw reply bytes, which parseBackgroundReply() then searches for a
 * colour. Both ways end in isDark(), so a palette index and a reported colour are judged by the
 * same threshold.
 */
#include "term/background.h"

#include "base/write_all.h"
#include "term/raw_mode.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vantor::term {

namespace {

// The colour query must come first: replies arrive in the order asked, so once the attributes are
// in, any colour reply is already in the buffer.
constexpr std::string_view kQuery = "\x1b]11;?\a"
                                    "\x1b[c"; // device attributes: the answer that ends the wait

// One channel of "rgb:": 1..4 hex digits, scaled to 0..255.
std::optional<std::uint8_t> parseChannel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // from_chars stops at the first character that is not a hex digit, so the end check is what
  // rejects "1g".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // The largest value depends on the digit count: "f" is 15 of 15 and gives 255, "8000" is 32768
  // of 65535 and gives 128. Adding max / 2 rounds to nearest.
  const unsigned max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// True once `buffer` holds the answer to the device-attributes request: ESC [ ? ... c.
bool hasDeviceAttributes(std::string_view buffer) {
  // Tries each ESC [ ? in turn, since another sequence may start the same way. A reply cut off
  // before its "c" does not match yet and is tested again after the next read.
  for (std::size_t start = buffer.find("\x1b[?"); start != std::string_view::npos;
       start = buffer.find("\x1b[?", start + 1)) {
    std::size_t i = start + 3;
    while (i < buffer.size() &&
           (std::isdigit(static_cast<unsigned char>(buffer[i])) || buffer[i] == ';'))
      ++i;
    if (i < buffer.size() && buffer[i] == 'c') return true;
  }
  return false;
}

// Reads what arrives on `fd` until the device attributes came or the time is up.
std::string readReplies(int fd, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so replies in small pieces or interrupted calls cannot stretch the wait.
  const auto deadline = Clock::now() + timeout;
  std::string buffer;
  while (!hasDeviceAttributes(buffer)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  // Whatever came is returned, even after a timeout or error: a colour reply without the
  // attributes reply can still be parsed.
  return buffer;
}

// A terminal of a process in the background: touching its mode would stop the process.
bool inForeground(int fd) {
  return ::tcgetpgrp(fd) == ::getpgrp();
}

} // namespace

std::optional<Rgb> parseBackgroundReply(std::string_view reply) {
  const std::size_t start = reply.find("\x1b]11;");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view body = reply.substr(start + 5);
  const std::size_t end = body.find_first_of("\a\x1b");
  if (end == std::string_view::npos) return std::nullopt; // unterminated
  body = body.substr(0, end);
  if (body.starts_with("rgba:")) {
    body.remove_prefix(5);
  } else if (body.starts_with("rgb:")) {
    body.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  std::optional<std::uint8_t> channels[3];
  // Takes three channels; an alpha after the third slash is ignored. With too few, as in
  // "rgb:ff/ff", the body is empty on the third pass and parseChannel rejects it.
  for (auto &channel : channels) {
    const std::size_t slash = body.find('/');
    channel = parseChannel(body.substr(0, slash));
    if (!channel) return std::nullopt;
    body = slash == std::string_view::npos ? std::string_view() : body.substr(slash + 1);
  }
  return Rgb{*channels[0], *channels[1], *channels[2]};
}

double luminance(Rgb color) {
  return (0.2126 * color.r + 0.7152 * color.g + 0.0722 * color.b) / 255.0;
}

// Green weighs most: pure green gives 0.7152 and counts as light, pure blue gives 0.0722 and
// counts as dark.
bool isDark(Rgb color) {
  return luminance(color) < 0.5;
}

std::optional<bool> darkFromColorFgBg(std::string_view value) {
  const std::size_t separator = value.rfind(';');
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view field = value.substr(separator + 1);
  int index = -1;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
  // The range check also protects ansiColor(), which throws outside 0..15. Index 7 (229 per
  // channel) comes out light, index 8 (127, about 0.498) just dark.
  if (ec != std::errc() || end != field.data() + field.size() || index < 0 || index > 15)
    return std::nullopt;
  return isDark(ansiColor(index));
}

std::optional<Rgb> queryBackground(int inFd, int outFd, std::chrono::milliseconds timeout) {
  // Entered before the query is written, because the reply can come at once; in line mode it would
  // be held back until a newline. `raw` must live until the replies are read.
  auto raw = RawMode::enter(inFd);
  if (!raw) return std::nullopt;
  if (!writeAll(outFd, kQuery)) return std::nullopt;
  return parseBackgroundReply(readReplies(inFd, timeout));
}

bool detectDarkBackground(std::chrono::milliseconds timeout) {
  if (const char *colorFgBg = std::getenv("COLORFGBG")) {
    if (auto dark = darkFromColorFgBg(colorFgBg)) return *dark;
  }
  // Reaches the terminal even when the standard streams are redirected; those are the fallback,
  // and are not closed below.
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int inFd = tty >= 0 ? tty : STDIN_FILENO;
  const int outFd = tty >= 0 ? tty : STDOUT_FILENO;
  std::optional<Rgb> background;
  if (::isatty(inFd) && ::isatty(outFd) && inForeground(inFd))
    background = queryBackground(inFd, outFd, timeout);
  if (tty >= 0) ::close(tty);
  return background ? isDark(*background) : true;
}

} // namespace vantor::term
