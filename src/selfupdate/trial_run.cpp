#include "selfupdate/trial_run.h"

#include "base/duration.h"
#include "base/spawn.h"
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantor::selfupdate {

namespace {

using Clock = Context::Clock;

constexpr std::size_t kOutputLimit = 4096;
constexpr std::size_t kVersionLimit = 64;
// Upper bound of one wait, so that a cancelled context is noticed promptly.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

class FileDescriptor {
public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// Nothing of the user's: no token, no HOME or configuration directory (so no server is asked).
std::vector<std::string> trialEnvironment() {
  std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=C"};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer build keeps its report settings, or a report would fail a sound build.
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char *value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
#endif
  return environment;
}

// Starts `path version` with its standard output on `outputFd`.
Result<pid_t> spawnVersion(const std::string &path, int outputFd) {
  auto pid = process::spawnHelper({.program = path,
                                   .args = {"version"},
                                   .environment = trialEnvironment(),
                                   .outputFd = outputFd});
  if (!pid) return failf("cannot start it: {}", pid.error().message());
  return pid;
}

// The run's end: past the time limit, or the context's own end (cancelled, deadline).
std::optional<Error> overdue(const Context &ctx, Clock::time_point deadline,
                             std::chrono::milliseconds timeLimit) {
  if (auto reason = ctx.error()) return reason;
  if (Clock::now() >= deadline) {
    return Error(fmt::format("no version within {} - stopped", formatDuration(timeLimit)));
  }
  return std::nullopt;
}

int sliceMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds>(left, {}, kWaitSlice).count());
}

// Reads the child's output until it closes it (keeping the first kOutputLimit bytes).
Status readOutput(const Context &ctx, int fd, std::string &output, Clock::time_point deadline,
                  std::chrono::milliseconds timeLimit) {
  std::array<char, 4096> buffer{};
  for (;;) {
    if (auto reason = overdue(ctx, deadline, timeLimit)) return fail(*reason);
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, sliceMs(deadline));
    if (ready < 0 && errno != EINTR) return failf("reading its output: {}", std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return failf("reading its output: {}", std::strerror(errno));
    if (n == 0) return {};
    const std::size_t room = kOutputLimit - std::min(kOutputLimit, output.size());
    output.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
  }
}

// Waits, without reaping, until the child has ended.
Status awaitExit(const Context &ctx, pid_t pid, Clock::time_point deadline,
                 std::chrono::milliseconds timeLimit) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return failf("waiting for it: {}", std::strerror(errno));
    }
    if (info.si_pid != 0) return {};
    if (auto reason = overdue(ctx, deadline, timeLimit)) return fail(*reason);
    ::poll(nullptr, 0, sliceMs(deadline));
  }
}

// Kills whatever is left of the run, then reaps the child. Its id stays reserved until the
// reaping, so the kill never hits another process.
int stopAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool isVersionChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view(".+-_").find(c) != std::string_view::npos;
}

Result<std::string> versionIn(std::string_view output) {
  const std::string_view line = output.substr(0, output.find('\n'));
  constexpr std::string_view kPrefix = "client: ";
  if (text::hasPrefix(line, kPrefix)) {
    const std::string_view version = text::trimSpace(line.substr(kPrefix.size()));
    if (!version.empty() && version.size() <= kVersionLimit &&
        std::all_of(version.begin(), version.end(), isVersionChar)) {
      return std::string(version);
    }
  }
  return fail("it printed no version");
}

} // namespace

Result<std::string> reportedVersion(const Context &ctx, const std::string &path,
                                    std::chrono::milliseconds timeLimit) {
  if (auto reason = ctx.error()) return fail(*reason);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failf("cannot start it: {}", std::strerror(errno));
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  VANTOR_TRY_ASSIGN(const pid_t pid, spawnVersion(path, writeEnd.get()));
  writeEnd.reset();

  const Clock::time_point deadline = Clock::now() + timeLimit;
  std::string output;
  Status ran = readOutput(ctx, readEnd.get(), output, deadline, timeLimit);
  if (ran) ran = awaitExit(ctx, pid, deadline, timeLimit);
  const int status = stopAndReap(pid);
  if (!ran) return fail(ran.error());
  if (WIFSIGNALED(status)) {
    const char *name = ::sigabbrev_np(WTERMSIG(status));
    return failf("killed by signal {}",
                 name != nullptr ? fmt::format("SIG{}", name) : std::to_string(WTERMSIG(status)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return failf("exit status {}", WEXITSTATUS(status));
  }
  return versionIn(output);
}

} // namespace vantor::selfupdate
