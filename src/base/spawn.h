// Starting a helper program beside this one (a browser opener, a trial run of a downloaded
// executable): it runs in a process group of its own, so Ctrl-C at the terminal stops this
// process's wait and not the helper, and it inherits nothing of this process but what is asked.
#pragma once

#include "base/error.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantor::process {

struct SpawnRequest {
  // A path, or a name without a slash looked up on $PATH.
  std::string program;
  // The arguments after the program's own name.
  std::vector<std::string> args{};
  // The whole environment ("NAME=value"); none: this process's environment.
  std::optional<std::vector<std::string>> environment{};
  // Standard output goes to this descriptor; -1: to /dev/null.
  int outputFd = -1;
};

// Starts the program with standard input and error on /dev/null, no signal blocked, every signal
// at its default action and no other descriptor of this process open. The caller reaps the
// returned process. Error: the system's reason it could not be started.
Result<pid_t> spawnHelper(const SpawnRequest &request);

// Pointers to the strings followed by a null pointer, as argv and envp are passed; valid while
// `strings` is unchanged.
std::vector<char *> nullTerminated(std::vector<std::string> &strings);

} // namespace vantor::process
