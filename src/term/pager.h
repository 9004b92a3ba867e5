// The pager that log output goes through at a terminal: $PAGER, else less.
#pragma once

#include "base/error.h"

#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vantor::term {

struct PagerCommand {
  std::string path;              // the program found on the search path
  std::vector<std::string> argv; // argv[0] as named, then the arguments
};

// The program `name` names: a path with a slash as it is, else the first executable file of
// that name in the directories of `searchPath` (an empty entry is the working directory).
std::optional<std::string> lookPath(std::string_view name, std::string_view searchPath);

// The pager for the value of PAGER: its fields when the first names a program on the search
// path (none when it is "cat" or not found); without PAGER, "less -R -F -X +G" when less is
// installed.
std::optional<PagerCommand> pagerCommand(std::string_view pagerEnv, std::string_view searchPath);

// A running pager reading from a pipe of ours.
class Pager {
public:
  // Starts `command` with standard input from a new pipe and standard output and error on the
  // given descriptors. Null when the pipe cannot be made or the program not started.
  static std::unique_ptr<Pager> start(const PagerCommand &command, int outFd, int errFd);

  ~Pager();
  Pager(const Pager &) = delete;
  Pager &operator=(const Pager &) = delete;

  // Writes into the pager, quit-tolerant: once the pager stopped reading (a broken or closed
  // pipe), every write counts as complete, so the rest of the log is read and discarded.
  Status write(std::string_view bytes);
  // Ends the pager's input and waits for it: "exit status %d" when it fails.
  Status wait();

private:
  Pager(pid_t pid, int pipeFd, const sigset_t &previousMask);
  void closePipe();

  pid_t pid_;
  int pipeFd_;
  bool waited_ = false;
  // SIGPIPE stays blocked while the pager runs, so a pager that quits early gives EPIPE.
  sigset_t previousMask_;
};

// The pager for --pager `value`: none for off/none/false/never; $PAGER or less for auto (also
// empty); error "unknown --pager %q (want auto or never)" otherwise. A pager that cannot be
// found or started is none, without a message.
Result<std::unique_ptr<Pager>> startPager(std::string_view value, int outFd, int errFd);

} // namespace vantor::term
