// `pod exec` and `pod shell`: a command, or an interactive shell, in a container of a pod.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <string>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodExecCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newPodShellCommand(RootOptions &options);

// -c/--container: the container of the pod a session runs in.
void addContainerFlag(cmdline::Command &command, std::string *target);

struct PodExecRequest {
  std::string pod;
  std::string container;
  std::vector<std::string> command;
  bool stdinOn = false;
  bool tty = false;
};

// Prepares the local terminal, runs the session and turns its outcome into the command's
// result: the remote exit code becomes the process exit code (exitError), a lost session
// ends with 255. The terminal's mode is restored on every way out.
Status runPodExec(const RootOptions &options, cmdline::CommandRun &run,
                  const PodExecRequest &request);

} // namespace vantor::cli
