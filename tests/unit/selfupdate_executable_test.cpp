/*
 * Exercises swapping an executable on disk for a downloaded one, using real files in a fresh
 * temporary directory per test. SetUp makes the directory and fixes path_ as the running
 * executable; each test lays out files, calls replace or CleanupOld, then checks contents with
 * read() and the whole directory with names(). The last test needs no such files and looks at the
 * test process itself.
 */
#include "selfupdate/executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vantor::selfupdate {
namespace {

namespace fs = std::filesystem;

class ExecutableTest : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantor-selfupdate-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer, and pattern holds
    // the real name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "vantor").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Listing the whole directory instead of probing single files also catches leftovers, such as a
  // stray .old or temporary file.
  std::set<std::string> names() {
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_))
      found.insert(entry.path().filename().string());
    return found;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ExecutableTest, ReplaceInstallsTheNewFileAndKeepsTheRunningOneAsOld) {
  write(path_, "running");
  // An .old from an earlier update must not block the swap: it gives way to "running".
  write(path_ + ".old", "from an earlier update");
  write(dir_ / ".vantor-update-1", "new");
  ASSERT_TRUE(replace((dir_ / ".vantor-update-1").string(), path_));
  EXPECT_EQ(read(path_), "new");
  EXPECT_EQ(read(path_ + ".old"), "running");
  EXPECT_EQ(names(), (std::set<std::string>{"vantor", "vantor.old"}));
}

TEST_F(ExecutableTest, AFailedInstallLeavesTheRunningExecutableInPlace) {
  write(path_, "running");
  // The source does not exist, so installing fails. Afterwards path_ must hold "running" and no
  // .old may remain, or a failed update would leave no usable executable.
  auto replaced = replace((dir_ / ".vantor-update-gone").string(), path_);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "cannot install the new binary: rename " +
                                            (dir_ / ".vantor-update-gone").string() + " " + path_ +
                                            ": No such file or directory");
  EXPECT_EQ(read(path_), "running");
  EXPECT_EQ(names(), (std::set<std::string>{"vantor"}));
}

TEST_F(ExecutableTest, AMissingExecutableCannotBeMovedAside) {
  write(dir_ / ".vantor-update-1", "new");
  auto replaced = replace((dir_ / ".vantor-update-1").string(), path_);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "cannot move the running binary aside: rename " + path_ +
                                            " " + path_ + ".old: No such file or directory");
  EXPECT_EQ(names(), (std::set<std::string>{".vantor-update-1"}));
}

TEST_F(ExecutableTest, CleanupOldRemovesOnlyThePreviousExecutable) {
  write(path_, "running");
  write(path_ + ".old", "previous");
  CleanupOld(path_);
  EXPECT_EQ(names(), (std::set<std::string>{"vantor"}));
  CleanupOld(path_); // nothing left to remove: no complaint
  // Here even the parent directory is absent, which must pass as quietly as a missing .old.
  CleanupOld((dir_ / "missing" / "vantor").string());
  EXPECT_EQ(names(), (std::set<std::string>{"vantor"}));
}

TEST_F(ExecutableTest, ExecutablePathIsTheResolvedPathOfThisProcess) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path) << path.error().message();
  // canonical() follows the /proc/self/exe link, so a path that still contains a link would not
  // compare equal.
  EXPECT_EQ(*path, fs::canonical("/proc/self/exe").string());
  EXPECT_FALSE(fs::is_symlink(*path));
}

} // namespace
} // namespace vantor::selfupdate
