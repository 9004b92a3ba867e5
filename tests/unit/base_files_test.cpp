/*
 * Runs the file helpers against a real directory and real environment variables, and compares
 * failures with the exact operation, path and system text they report. The fixture gives each test
 * its own directory and undoes changes made through setEnv. Two rules recur: a missing file is a
 * normal result while other failures are errors, and a write either replaces the target completely
 * or leaves the directory as it was.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::files {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards; environment variables set through it are
// restored.
class FilesTest : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp needs the six X at the end and writes the chosen name over them, so it gets a
    // mutable string.
    std::string pattern = (fs::temp_directory_path() / "vantor-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Runs even after a failed assertion, so changed variables do not leak into later tests of the
  // same process.
  void TearDown() override {
    for (const auto &[name, value] : savedEnv_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }

  void setEnv(const std::string &name, const std::optional<std::string> &value) {
    // Only the value before the first change is kept. A test that sets HOME twice would otherwise
    // have its own first value restored.
    if (!savedEnv_.contains(name)) {
      const char *old = std::getenv(name.c_str());
      // nullopt records that the variable was unset, which is different from being set to an empty
      // text.
      savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  static void writeText(const std::string &file, const std::string &content) {
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // can be read at once.
    std::ofstream(file, std::ios::binary) << content;
  }

  static mode_t modeOf(const std::string &file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with 0600 or 0700.
    return info.st_mode & 07777;
  }

  // Names in the test directory, to see that no temporary file stays behind.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
  std::map<std::string, std::optional<std::string>> savedEnv_;
};

TEST_F(FilesTest, UserConfigDirPrefersAnAbsoluteXdgConfigHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected; // empty: the error
  };
  // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME is then used with "/.config"
  // added. HOME is not needed when the first variable is usable.
  const Case cases[] = {
      {"/xdg/config", "/home/u", "/xdg/config"},
      {"relative/config", "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"/xdg/config", std::nullopt, "/xdg/config"},
      {std::nullopt, std::nullopt, ""},
      {"relative", "", ""},
  };
  for (const Case &c : cases) {
    setEnv("XDG_CONFIG_HOME", c.xdg);
    setEnv("HOME", c.home);
    const Result<std::string> dir = userConfigDir();
    if (c.expected.empty()) {
      ASSERT_FALSE(dir.has_value()) << *dir;
      EXPECT_EQ(dir.error().message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
    } else {
      ASSERT_TRUE(dir.has_value()) << dir.error().message();
      EXPECT_EQ(*dir, c.expected);
    }
  }
}

TEST_F(FilesTest, HomeDirFallsBackToTheAccount) {
  setEnv("HOME", "/home/someone");
  EXPECT_EQ(homeDir(), "/home/someone");
  setEnv("HOME", std::nullopt);
  // Without HOME the directory depends on the account running the test, so only its presence is
  // checked.
  EXPECT_FALSE(homeDir().empty());
}

TEST_F(FilesTest, ReadFileIfExists) {
  const Result<std::optional<std::string>> missing = readFileIfExists(path("missing"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  // Larger than one read, with NUL bytes.
  std::string content(200000, 'x');
  content[7] = '\0';
  writeText(path("data"), content);
  const Result<std::optional<std::string>> read = readFileIfExists(path("data"));
  // Two layers are checked: the outer one tells whether reading worked, the inner one whether the
  // file existed.
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, content);

  const Result<std::optional<std::string>> directory = readFileIfExists(dir_.string());
  ASSERT_FALSE(directory.has_value());
  // A directory can be opened for reading and fails only at the read, hence "read" here and "open"
  // in the case below.
  EXPECT_EQ(directory.error().message(), "read " + dir_.string() + ": Is a directory");

  writeText(path("file"), "x");
  // A path that runs through a plain file gives "Not a directory", which must not be taken for a
  // missing file.
  const Result<std::optional<std::string>> throughFile = readFileIfExists(path("file") + "/x");
  ASSERT_FALSE(throughFile.has_value());
  EXPECT_EQ(throughFile.error().message(), "open " + path("file") + "/x: Not a directory");
}

TEST_F(FilesTest, MakeDirsCreatesParentsAndAcceptsExistingOnes) {
  // The doubled and the trailing slash must not count as empty directory names.
  const std::string nested = path("a/b//c/");
  ASSERT_TRUE(makeDirs(nested, 0700).has_value());
  EXPECT_TRUE(fs::is_directory(path("a/b/c")));
  // The mode applies to the parents that are created too, not just to the last directory.
  EXPECT_EQ(modeOf(path("a")), 0700u);
  EXPECT_EQ(modeOf(path("a/b/c")), 0700u);
  EXPECT_TRUE(makeDirs(nested, 0700).has_value());
  EXPECT_TRUE(makeDirs(path("a/./b"), 0700).has_value());

  writeText(path("file"), "x");
  const Status blocked = makeDirs(path("file/sub"), 0700);
  ASSERT_FALSE(blocked.has_value());
  // The message names the component that blocked the way, not the full path asked for.
  EXPECT_EQ(blocked.error().message(), "mkdir " + path("file") + ": Not a directory");
  // Something that exists at the path is accepted only if it is a directory.
  const Status onFile = makeDirs(path("file"), 0700);
  ASSERT_FALSE(onFile.has_value());
  EXPECT_EQ(onFile.error().message(), "mkdir " + path("file") + ": Not a directory");
}

TEST_F(FilesTest, WriteFilePrivateCreatesAndReplacesWithTheMode) {
  const std::string target = path("state.json");
  ASSERT_TRUE(writeFilePrivate(target, "first", 0600).has_value());
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(readFileIfExists(target)->value(), "first");

  // An existing, more open file is replaced by a new private one.
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(writeFilePrivate(target, "second", 0600).has_value());
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(readFileIfExists(target)->value(), "second");

  ASSERT_TRUE(writeFilePrivate(target, "", 0600).has_value());
  EXPECT_EQ(readFileIfExists(target)->value(), "");
  // The temporary files of the three writes are gone; only the target is left.
  EXPECT_EQ(entries(), std::set<std::string>{"state.json"});
}

TEST_F(FilesTest, WriteFilePrivateFailsWithoutLeavingATemporaryFile) {
  const std::string inMissingDir = path("missing/config.yaml");
  const Status noDir = writeFilePrivate(inMissingDir, "x", 0600);
  ASSERT_FALSE(noDir.has_value());
  EXPECT_EQ(noDir.error().message(), "open " + inMissingDir + ": No such file or directory");

  // The rename fails late, after the temporary file was written: it must be removed and the
  // old content (here a directory) stay as it was.
  const std::string occupied = path("occupied");
  ASSERT_TRUE(makeDirs(occupied, 0700).has_value());
  writeText(occupied + "/keep", "kept");
  const Status renamed = writeFilePrivate(occupied, "new", 0600);
  ASSERT_FALSE(renamed.has_value());
  // rfind with position 0 is a prefix test. The system's text after it is left open, as the reason
  // given for renaming onto a filled directory can vary.
  EXPECT_EQ(renamed.error().message().rfind("rename " + occupied + ": ", 0), 0u)
      << renamed.error().message();
  EXPECT_EQ(entries(), std::set<std::string>{"occupied"});
  EXPECT_EQ(readFileIfExists(occupied + "/keep")->value(), "kept");
}

TEST_F(FilesTest, ExecutablePathIsThisTestProgram) {
  const Result<std::string> self = executablePath();
  ASSERT_TRUE(self.has_value()) << self.error().message();
  EXPECT_EQ(*self, fs::canonical("/proc/self/exe").string());
  // Ties the test to the name of its program: renaming the test binary means changing this line.
  EXPECT_EQ(fs::path(*self).filename(), "base_tests");
}

TEST_F(FilesTest, LookPathFindsExecutablesInAbsolutePathEntries) {
  const std::string bin = path("bin");
  ASSERT_TRUE(makeDirs(bin, 0755).has_value());
  writeText(bin + "/tool", "#!/bin/sh\n");
  ::chmod((bin + "/tool").c_str(), 0755);
  // One candidate lacks the execute bit, and the folder below has it but is not a file; both must
  // be passed over.
  writeText(bin + "/plain", "data");
  ::chmod((bin + "/plain").c_str(), 0644);
  ASSERT_TRUE(makeDirs(bin + "/folder", 0755).has_value());
  ::chmod((bin + "/folder").c_str(), 0755);
  writeText(path("here"), "#!/bin/sh\n");
  ::chmod(path("here").c_str(), 0755);

  // Before the real directory come a missing one, an empty entry, which by convention means the
  // current directory, "." and a relative name. They must be skipped without ending the search.
  setEnv("PATH", "/nonexistent::.:relative:" + bin);
  EXPECT_EQ(lookPath("tool"), bin + "/tool");
  EXPECT_EQ(lookPath("plain"), std::nullopt);
  EXPECT_EQ(lookPath("folder"), std::nullopt);
  EXPECT_EQ(lookPath(""), std::nullopt);

  // The current directory never supplies a program, even when $PATH names it.
  const fs::path cwd = fs::current_path();
  // The current directory belongs to the whole process. The checks up to its restoration use
  // EXPECT, which carries on after a failure, so the way back is always reached.
  fs::current_path(dir_);
  EXPECT_EQ(lookPath("here"), std::nullopt);
  // A slash turns off the search through $PATH, and the name comes back as given, not made
  // absolute.
  EXPECT_EQ(lookPath("./here"), "./here");
  fs::current_path(cwd);

  // A name with a slash is checked as it is.
  EXPECT_EQ(lookPath(bin + "/tool"), bin + "/tool");
  EXPECT_EQ(lookPath(bin + "/plain"), std::nullopt);
}

} // namespace
} // namespace vantor::files
