#include "base/spawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor::process {
namespace {

// Runs the request with its output on a pipe and returns what it printed.
std::string outputOf(SpawnRequest request) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  request.outputFd = ends[1];
  auto pid = spawnHelper(request);
  ::close(ends[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  EXPECT_TRUE(pid) << pid.error().message();
  if (pid) ::waitpid(*pid, nullptr, 0);
  return output;
}

// The helper sees only what it is given: the environment, /dev/null as input, no descriptor
// beyond the standard three, a group of its own, no blocked signal even when the caller blocks
// some.
TEST(SpawnHelper, InheritsNothingButWhatIsAsked) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const int stray = ::open("/dev/null", O_RDONLY); // not close-on-exec
  const std::string output =
      outputOf({.program = "/bin/sh",
                .args = {"-c", "echo \"X=$X HOME=$HOME\"; cat; ls /proc/$$/fd; "
                               "test \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ && echo own-group; "
                               "grep SigBlk /proc/$$/status"},
                .environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "X=given"}});
  ::close(stray);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(output, "X=given HOME=\n0\n1\n2\nown-group\nSigBlk:\t0000000000000000\n");
}

TEST(SpawnHelper, SearchesPathForABareNameAndReportsWhyItCannotStart) {
  EXPECT_EQ(outputOf({.program = "echo", .args = {"found"}}), "found\n");
  auto missing = spawnHelper({.program = "/nonexistent/vantor-helper"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
}

} // namespace
} // namespace vantor::process
