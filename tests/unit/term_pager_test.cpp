/*
 * Tests how a pager is chosen, started, fed and waited for, using small shell scripts as the
 * programs. pagerCommand turns a command line and a search path into a program and its arguments,
 * Pager::start runs it, write feeds it, and wait returns its exit status. startPager sits on top
 * and handles the option value, where success with an empty result means that no pager is used.
 */
#include "term/pager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::term {
namespace {

namespace fs = std::filesystem;

// A search path of one folder holding the programs a test names.
class PagerTest : public testing::Test {
protected:
  // The process id and test name keep test processes running side by side out of each other's
  // folder. A leftover of the same name is removed first.
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vantor-pager-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an executable shell script and returns its path. The stream is a temporary that closes
  // at the end of its statement, so the script is complete before anything runs it.
  std::string program(const std::string &name, const std::string &script = "exit 0") {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  fs::path dir_;
};

TEST_F(PagerTest, PagerCommandFromPagerOrLess) {
  const std::string less = program("less");
  const std::string most = program("most");
  std::ofstream(dir_ / "notexec") << "text";
  const std::string path = "/nonexistent:" + dir_.string();

  // An empty command means less with default flags, found in the second folder because the first
  // does not exist.
  auto byDefault = pagerCommand("", path);
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->path, less);
  EXPECT_EQ(byDefault->argv, (std::vector<std::string>{"less", "-R", "-F", "-X", "+G"}));

  auto withArgs = pagerCommand("  less   -S ", path);
  ASSERT_TRUE(withArgs);
  // Runs of blanks split the arguments, and a command that is given gets none of the default
  // flags.
  EXPECT_EQ(withArgs->argv, (std::vector<std::string>{"less", "-S"}));

  auto other = pagerCommand("most -s", path);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->path, most);

  EXPECT_FALSE(pagerCommand("cat", path));
  EXPECT_FALSE(pagerCommand("cat -v", path));
  EXPECT_FALSE(pagerCommand("nosuchpager", path));
  // The file exists in the folder but has no execute permission, so it does not count as a
  // program.
  EXPECT_FALSE(pagerCommand("notexec", path));
  EXPECT_FALSE(pagerCommand("", "/nonexistent"));
  // A path with a slash is taken as it is.
  EXPECT_EQ(pagerCommand(most, "/nonexistent")->path, most);
}

TEST_F(PagerTest, AQuitPagerSwallowsTheRestOfTheLog) {
  // The pager reads one line and quits, like a user pressing q early.
  const std::string quitter = program("quitter", "head -c 1 >/dev/null; exit 0");
  auto pager = Pager::start(PagerCommand{quitter, {"quitter"}}, STDOUT_FILENO, STDERR_FILENO);
  ASSERT_TRUE(pager);
  const std::string block(64 * 1024, 'x');
  for (int i = 0; i < 64; ++i) { // far more than a pipe holds
    const Status written = pager->write(block);
    // 64 blocks of 64 KiB are 4 MiB, so writes go on after the reader has gone. They must still
    // succeed, and the test process must not die of SIGPIPE.
    ASSERT_TRUE(written) << written.error().message();
  }
  EXPECT_TRUE(pager->wait());
}

TEST_F(PagerTest, PagerOutputAndFailure) {
  const fs::path outPath = dir_ / "out";
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  const std::string copier = program("copier", "cat; exit 3");
  auto pager = Pager::start(PagerCommand{copier, {"copier"}}, out, STDERR_FILENO);
  ::close(out);
  ASSERT_TRUE(pager);
  ASSERT_TRUE(pager->write("line 1\nline 2\n"));
  // Waiting comes before reading the file, since the script may still be copying until then. Its
  // exit code 3 comes back as an error although the output is complete.
  const Status waited = pager->wait();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "exit status 3");
  std::ifstream written(outPath);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "line 1\nline 2\n");
}

TEST_F(PagerTest, PagerValues) {
  ::setenv("PAGER", "cat", 1);
  // Case and blanks around the value are ignored, as " OFF" shows. With PAGER set to cat, auto and
  // the empty value start nothing either.
  for (const char *none : {"never", " OFF", "none", "false", "auto", ""}) {
    auto started = startPager(none, STDOUT_FILENO, STDERR_FILENO);
    ASSERT_TRUE(started) << none;
    EXPECT_FALSE(*started) << none;
  }
  // The option takes fixed words, not a command, so a program name is refused.
  auto bad = startPager("less", STDOUT_FILENO, STDERR_FILENO);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "unknown --pager \"less\" (want auto or never)");
  ::unsetenv("PAGER");
}

} // namespace
} // namespace vantor::term
