/*
 * Spawns a program with an edited copy of the environment and blocks until it ends, turning its
 * wait status into a Status. While it runs, a callback on the context's stop token can kill it
 * from another thread; ChildGuard is the state shared between that callback and the waiting
 * thread.
 */
#include "base/child_process.h"

#include "base/spawn.h"
#include "base/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <stop_token>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vantor::process {

namespace {

std::vector<std::string> childEnvironment(const EnvironmentAdditions &additions) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    // An entry without '=' counts as a name in full.
    const std::string_view name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const auto &[addedName, value] : additions)
      replaced = replaced || addedName == name;
    if (!replaced) env.emplace_back(variable);
  }
  for (const auto &[name, value] : additions)
    env.push_back(name + "=" + value);
  return env;
}

// The child is killed at most while it has not been reaped, so that a cancellation can never
// hit a reused process id.
class ChildGuard {
public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  void kill() {
    // The lock is held across the kill, so markReaped cannot slip in between the check and the
    // signal.
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(pid_, SIGKILL);
  }
  void markReaped() {
    std::lock_guard lock(mutex_);
    reaped_ = true;
  }

private:
  pid_t pid_;
  std::mutex mutex_;
  bool reaped_ = false;
};

Status waitForChild(const Context &ctx, pid_t pid, const std::string &program) {
  ChildGuard guard(pid);
  int status = 0;
  {
    // Runs at once if the context is already cancelled. The inner scope destroys the callback
    // before the guard it refers to, and before the child is reaped.
    std::stop_callback killOnCancel(ctx.stopToken(), [&guard] { guard.kill(); });
    siginfo_t info{};
    // Wait for the end without reaping, so the guard still may kill by this id until now.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return failf("wait {}: {}", program, std::strerror(errno));
    }
    // Must come before waitpid: until then the ended child still occupies its process id,
    // afterwards the system may give the id to another process.
    guard.markReaped();
  }
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return failf("wait {}: {}", program, std::strerror(errno));
  }
  // Checked before the exit status, so a child killed by cancellation is reported as the context's
  // error and not as "signal: killed".
  if (auto reason = ctx.error()) return fail(*reason);
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return failf("exit status {}", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const char *name = ::strsignal(WTERMSIG(status));
    return failf("signal: {}",
                 name != nullptr ? text::toLower(name) : fmt::format("{}", WTERMSIG(status)));
  }
  return failf("{} ended with status {}", program, status);
}

} // namespace

Status runChildProcess(const Context &ctx, const std::string &program,
                       const std::vector<std::string> &args,
                       const EnvironmentAdditions &additions) {
  // A context that has already ended starts nothing.
  if (auto reason = ctx.error()) return fail(*reason);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = childEnvironment(additions);
  std::vector<char *> argvPointers = nullTerminated(argv);
  std::vector<char *> envpPointers = nullTerminated(envp);
  pid_t pid = 0;
  // No file actions are passed, so the child inherits the standard streams. The error number is
  // the return value; errno is not used.
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argvPointers.data(),
                               envpPointers.data());
  if (rc != 0) return failf("exec {}: {}", program, std::strerror(rc));
  return waitForChild(ctx, pid, program);
}

} // namespace vantor::process
