#include "term/hidden_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vantor::term {

namespace {

constexpr int kCheckContextMs = 100;

// Turns echo off for its lifetime.
class EchoOff {
public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  EchoOff(const EchoOff &) = delete;
  EchoOff &operator=(const EchoOff &) = delete;

private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

} // namespace

Result<std::optional<std::string>> readHiddenLine(int fd, const Context &context,
                                                  const std::function<void()> &prompt) {
  const EchoOff quiet(fd);
  if (prompt) prompt();
  std::string line;
  char chunk[256];
  while (true) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kCheckContextMs);
    if (auto ended = context.error()) return fail(*ended);
    if (ready < 0 && errno != EINTR) return failf("read: {}", std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return failf("read: {}", std::strerror(errno));
    if (got == 0) {
      if (line.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::move(line));
    }
    line.append(chunk, static_cast<std::size_t>(got));
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return std::optional<std::string>(std::move(line));
    }
  }
}

} // namespace vantor::term
