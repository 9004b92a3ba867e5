/*
 * Finds a pager program, starts it with a pipe as its standard input and feeds it text. SIGPIPE
 * stays blocked in the calling thread from a successful start until wait(), so a pager that quits
 * early shows up as a write error and does not kill the process. The signal mask belongs to the
 * thread, so starting, writing and waiting must happen on the same one. A null pager means that
 * the caller has none to write to, which is distinct from an error.
 */
#include "term/pager.h"

#include "base/environment.h"
#include "base/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it passes the current environment on to the pager.
extern char **environ;

namespace vantor::term {

namespace {

bool isExecutableFile(const std::string &path) {
  struct stat info {};
  // The check for a regular file is needed because directories usually pass the X_OK test too.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Takes a SIGPIPE that a write into the quit pager left pending, so it never reaches the
// process once the signal is unblocked again.
void discardPendingSigpipe() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  const timespec immediately{0, 0};
  // With a zero timeout the call only polls and fails once nothing is pending, which ends the
  // loop. SIGPIPE must still be blocked here.
  while (sigtimedwait(&pipeOnly, nullptr, &immediately) == SIGPIPE) {
  }
}

} // namespace

std::optional<std::string> lookPath(std::string_view name, std::string_view searchPath) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is a path already and is not searched for, as in a shell.
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (isExecutableFile(path)) return path;
    return std::nullopt;
  }
  for (const std::string &dir : text::split(searchPath, ":")) {
    // An empty entry in the search path stands for the current directory, so "less" is then tried
    // as "./less".
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<PagerCommand> pagerCommand(std::string_view pagerEnv, std::string_view searchPath) {
  const std::vector<std::string> fields = text::fields(pagerEnv);
  if (fields.empty()) {
    auto less = lookPath("less", searchPath);
    if (!less) return std::nullopt;
    // Colour escapes through, quit when it fits one screen, screen kept on exit, start at the
    // end of the text.
    return PagerCommand{*less, {"less", "-R", "-F", "-X", "+G"}};
  }
  // Plain cat would add nothing to writing directly, so it counts as no pager, also when arguments
  // follow it.
  if (fields.front() == "cat") return std::nullopt;
  auto program = lookPath(fields.front(), searchPath);
  if (!program) return std::nullopt;
  // No shell is involved: the fields become the arguments as they are, and argv[0] stays as
  // written while the path is the one found.
  return PagerCommand{*program, fields};
}

std::unique_ptr<Pager> Pager::start(const PagerCommand &command, int outFd, int errFd) {
  int fds[2];
  // Close-on-exec keeps the pager from inheriting the write end; if it held one, it would never
  // see the end of its input. The copy made by dup2 on standard input does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const int readEnd = fds[0], writeEnd = fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readEnd, STDIN_FILENO);
  if (outFd != STDOUT_FILENO) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  if (errFd != STDERR_FILENO) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A child inherits the caller's blocked signals, so it is given an empty mask to start with none
  // blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  // The pointers borrow from command.argv, which outlives the spawn call; the list must end in a
  // null pointer.
  std::vector<char *> argv;
  for (const std::string &arg : command.argv)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, command.path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(readEnd);
  if (spawned != 0) {
    ::close(writeEnd);
    return nullptr;
  }

  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  // Blocked only after the spawn succeeded, so the failure paths above have no mask to restore.
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  return std::unique_ptr<Pager>(new Pager(pid, writeEnd, previous));
}

Pager::Pager(pid_t pid, int pipeFd, const sigset_t &previousMask)
    : pid_(pid), pipeFd_(pipeFd), previousMask_(previousMask) {}

Pager::~Pager() {
  // Reaps the child and restores the signal mask if the caller did not; the pager's status is
  // dropped.
  if (!waited_) (void)wait();
}

Status Pager::write(std::string_view bytes) {
  while (!bytes.empty() && pipeFd_ >= 0) {
    const ssize_t n = ::write(pipeFd_, bytes.data(), bytes.size());
    if (n >= 0) {
      // A pipe may take only part of the data: if 4 of 10 bytes go in, the loop goes on with the
      // other 6.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == EBADF) {
      // The user quit the pager: what is left of the log has nowhere to go.
      closePipe();
      return {};
    }
    return failf("writing into the pager: {}", std::strerror(errno));
  }
  return {};
}

void Pager::closePipe() {
  if (pipeFd_ < 0) return;
  ::close(pipeFd_);
  // The -1 makes later writes succeed without doing anything and keeps the descriptor from being
  // closed twice.
  pipeFd_ = -1;
}

Status Pager::wait() {
  if (waited_) return {};
  waited_ = true;
  // The pager sees the end of its input only when the write end closes; waiting first could block
  // forever.
  closePipe();
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  // The pending signal must be taken before the old mask returns, as unblocking would deliver it
  // at once.
  discardPendingSigpipe();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  if (done < 0) return failf("wait: {}", std::strerror(errno));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return failf("exit status {}", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return failf("signal: {}", ::strsignal(WTERMSIG(status)));
  return {};
}

Result<std::unique_ptr<Pager>> startPager(std::string_view value, int outFd, int errFd) {
  // Case and surrounding blanks do not matter, so " Never " turns the pager off; an empty value
  // counts as auto.
  const std::string keyword = text::toLower(text::trimSpace(value));
  if (keyword == "off" || keyword == "none" || keyword == "false" || keyword == "never") {
    return std::unique_ptr<Pager>();
  }
  if (!keyword.empty() && keyword != "auto") {
    return failf("unknown --pager {} (want auto or never)", text::quote(value));
  }
  const auto command = pagerCommand(env::value("PAGER"), env::value("PATH"));
  if (!command) return std::unique_ptr<Pager>();
  return Pager::start(*command, outFd, errFd);
}

} // namespace vantor::term
