#include "base/input_wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vantor {

namespace {

// Without a wake pipe (no descriptors left) cancellation is noticed this often instead.
constexpr int kFallbackSliceMs = 50;

} // namespace

InputWait::InputWait(int fd, Context ctx) : fd_(fd), ctx_(std::move(ctx)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
    return;
  }
  onStop_.emplace(ctx_.stopToken(), std::function<void()>([this] {
                    const char byte = 1;
                    // A full pipe already wakes the poll, so a failed write loses nothing.
                    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
                  }));
}

InputWait::~InputWait() {
  onStop_.reset(); // waits for a callback running elsewhere, so no write races the close
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

int InputWait::pollTimeoutMs() const {
  using namespace std::chrono;
  int timeout = wake_[0] >= 0 ? -1 : kFallbackSliceMs;
  if (auto deadline = ctx_.deadline()) {
    const auto left = ceil<milliseconds>(*deadline - Context::Clock::now()).count();
    const int bounded = static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
    timeout = timeout < 0 ? bounded : std::min(timeout, bounded);
  }
  return timeout;
}

Status InputWait::ready() {
  for (;;) {
    if (auto ended = ctx_.error()) return fail(*ended);
    pollfd waiting[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int got = ::poll(waiting, wake_[0] >= 0 ? 2 : 1, pollTimeoutMs());
    if (auto ended = ctx_.error()) return fail(*ended);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failf("waiting for input: {}", std::strerror(errno));
    }
    if (waiting[0].revents != 0) return {};
  }
}

} // namespace vantor
