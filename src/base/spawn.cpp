/*
 * Starts a helper program through posix_spawnp, with its descriptors, signals and process group
 * prepared beforehand. spawnHelper turns the request into null-terminated pointer arrays, builds a
 * SpawnSetup and passes its file actions and attributes to the call. The pointers refer into local
 * vectors, which have to stay alive and unchanged until the call returns. The child carries out
 * the file actions in the order they were added, so the order of lines in the constructor matters.
 */
#include "base/spawn.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace vantor::process {

namespace {

// The set-up of a spawn, released on every path out.
class SpawnSetup {
public:
  explicit SpawnSetup(int outputFd) {
    posix_spawn_file_actions_init(&actions_);
    // The output first: its descriptor may be 0 or 2 when this process has those closed.
    if (outputFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A helper's chatter or a read of the terminal would tear this program's screen apart.
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of this process (connections, files) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);

    posix_spawnattr_init(&attributes_);
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes_, 0);
    // The signal mask and ignored signals survive an exec, so both are reset here; otherwise the
    // helper would start with whatever this process blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // Each attribute set above takes effect only when its flag is given.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                               POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  // A copy would have the same actions and attributes destroyed twice.
  SpawnSetup(const SpawnSetup &) = delete;
  SpawnSetup &operator=(const SpawnSetup &) = delete;

  const posix_spawn_file_actions_t *actions() const { return &actions_; }
  const posix_spawnattr_t *attributes() const { return &attributes_; }

private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

} // namespace

// The strings are taken by non-const reference because argv and envp want char *; the result owns
// nothing.
std::vector<char *> nullTerminated(std::vector<std::string> &strings) {
  std::vector<char *> out;
  out.reserve(strings.size() + 1);
  for (std::string &s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

Result<pid_t> spawnHelper(const SpawnRequest &request) {
  std::vector<std::string> argv{request.program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  std::vector<char *> argvPointers = nullTerminated(argv);
  // A given but empty environment starts the child with no variables at all; only an absent one
  // falls back to environ.
  std::vector<std::string> environment = request.environment.value_or(std::vector<std::string>{});
  std::vector<char *> envpPointers = nullTerminated(environment);
  char **envp = request.environment ? envpPointers.data() : environ;

  const SpawnSetup setup(request.outputFd);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, request.program.c_str(), setup.actions(), setup.attributes(),
                                argvPointers.data(), envp);
  // posix_spawnp returns the error number itself rather than setting errno, and pid is meaningful
  // only when that number is 0.
  if (rc != 0) return fail(std::strerror(rc));
  return pid;
}

} // namespace vantor::process
