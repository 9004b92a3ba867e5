// The trial run against small scripts standing in for downloaded builds.
#include "selfupdate/trial_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantor::selfupdate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a private directory for its scripts. The tests run them through reportedVersion
// as real child processes, so exit statuses, signals and time limits are the system's own.
class TrialRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantor-trial-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a shell script and returns its path. Counting up count_ gives build1, build2 and so on,
  // so several scripts in one test do not overwrite each other.
  std::string script(const std::string &body, mode_t mode = 0755) {
    std::string path = (dir_ / ("build" + std::to_string(++count_))).string();
    // The temporary stream closes at the end of this statement. That matters because Linux refuses
    // to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
    return path;
  }

  fs::path dir_;
  int count_ = 0;
};

TEST_F(TrialRunTest, ReturnsTheVersionOfTheFirstLine) {
  // Exit status 9 would show that the build was not called with "version" as its first argument.
  // Of the output, the "client: " prefix and the second line must not reach the result.
  auto version = reportedVersion(Context(), script("[ \"$1\" = version ] || exit 9\n"
                                                   "echo 'client: v0.58.0'\necho 'server: x'\n"));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "v0.58.0");
}

TEST_F(TrialRunTest, RunsWithoutTheUsersEnvironmentOrInput) {
  ::setenv("VANTOR_TOKEN", "t-secret", 1);
  // Every check has its own exit status, so a failure message such as "exit status 4" tells which
  // variable got through. read fails at end of input, so status 6 means there was something to
  // read.
  const std::string probe = script("[ -z \"$VANTOR_TOKEN\" ] || exit 3\n"
                                   "[ -z \"$HOME\" ] || exit 4\n"
                                   "[ -z \"$XDG_CONFIG_HOME\" ] || exit 5\n"
                                   "read line && exit 6\n" // standard input is empty
                                   "echo 'client: dev'\n");
  auto version = reportedVersion(Context(), probe);
  ::unsetenv("VANTOR_TOKEN");
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "dev");
}

TEST_F(TrialRunTest, FailuresSayWhy) {
  struct Case {
    std::string body;
    std::string message;
    mode_t mode = 0755;
  };
  // Output counts only if it is a plausible version on standard output: text on standard error, an
  // empty version, control characters and a 70-digit number are all turned down. The 3000000 zero
  // bytes must end in an error too, not in endless reading or a hang. Mode 0644 lacks the execute
  // bit, so that script never starts.
  const Case cases[] = {
      {"exit 3\n", "exit status 3"},
      {"kill -SEGV $$\n", "killed by signal SIGSEGV"},
      {"echo 'client: v1' >&2\n", "it printed no version"},
      {"echo 'client: '\n", "it printed no version"},
      {"printf 'client: v1\\033]0;owned\\007\\n'\n", "it printed no version"},
      {"printf 'client: %070d\\n' 1\n", "it printed no version"},
      {"head -c 3000000 /dev/zero\n", "it printed no version"},
      {"echo 'client: v1'\n", "cannot start it: Permission denied", 0644},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    auto version = reportedVersion(Context(), script(c.body, c.mode));
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().message(), c.message);
  }
}

TEST_F(TrialRunTest, ABuildThatHangsIsKilledWithEverythingItStarted) {
  const fs::path marker = dir_ / "grandchild-alive";
  // The grandchild keeps the output open and would touch the marker if it survived.
  const std::string hangs =
      script("(sleep 1; touch '" + marker.string() + "') &\necho 'client: v1'\nsleep 30\n");
  const auto started = std::chrono::steady_clock::now();
  // The script prints a valid version at once, but it does not count because the run fails to
  // finish within 300ms.
  auto version = reportedVersion(Context(), hangs, 300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().message(), "no version within 300ms - stopped");
  // Far below the script's 30 second sleep, yet roomy enough for a slow machine.
  EXPECT_LT(took, 5s);
  // The grandchild would touch the marker after 1 second. The 300ms limit plus this 1500ms wait
  // goes past that, so a missing marker means it was killed.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(marker)) << "the whole process group is killed";
}

TEST_F(TrialRunTest, CancellingTheContextStopsTheRun) {
  const Context ctx = Context().withCancel();
  std::thread canceller([&ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  auto version = reportedVersion(ctx, script("sleep 30\n"));
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(version);
  EXPECT_TRUE(errors::is(version.error(), Context::canceledError()));
}

} // namespace
} // namespace vantor::selfupdate
