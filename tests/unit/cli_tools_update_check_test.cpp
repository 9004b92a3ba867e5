/*
 * Covers the switch, the interval and the notifier of the client's update check. The first two
 * read environment variables, which ScopedEnv sets for one case at a time. The notifier tests send
 * server versions to observe and then look at two results: the text in the stream and the version
 * in the state file. The fixture redirects that file to a temporary directory, so a developer's
 * own configuration stays untouched.
 */
#include "cli/kit/state.h"
#include "cli/tools/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace vantor::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable for the life of the object (none: unset), then restores it.
class ScopedEnv {
public:
  // The old value is copied into a string before the variable changes, because setenv and unsetenv
  // may invalidate the pointer that getenv returned.
  ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

private:
  // Kept as a pointer without a copy, so the name must outlive the object; string literals do.
  const char *name_;
  // Empty when the variable was not set, so that the destructor removes it again instead of
  // leaving it set to an empty text.
  std::optional<std::string> old_;
};

TEST(UpdateCheckEnabled, SwitchedOffByTheEnvironmentOrADevelopmentBuild) {
  struct Case {
    std::optional<std::string> setting;
    std::string version;
    bool enabled;
  };
  // The words that switch the check off match in any case but are not trimmed: " off" leaves it
  // on. The version is trimmed, so " dev " counts as a development build, while "devel" does not.
  const std::vector<Case> cases = {
      {std::nullopt, "v0.57.0", true}, {"", "v0.57.0", true},     {"1", "v0.57.0", true},
      {"yes", "v0.57.0", true},        {"OFF", "v0.57.0", false}, {"Off", "v0.57.0", false},
      {"off", "v0.57.0", false},       {"0", "v0.57.0", false},   {"No", "v0.57.0", false},
      {"FALSE", "v0.57.0", false},     {" off", "v0.57.0", true}, {std::nullopt, "dev", false},
      {std::nullopt, " dev ", false},  {std::nullopt, "", false}, {std::nullopt, "  ", false},
      {std::nullopt, "devel", true},
  };
  for (const auto &c : cases) {
    ScopedEnv env("VANTOR_UPDATE_CHECK", c.setting);
    EXPECT_EQ(updateCheckEnabled(c.version), c.enabled)
        << c.setting.value_or("<unset>") << " / " << c.version;
  }
}

TEST(CheckInterval, ADurationOfZeroOrMoreElseADay) {
  struct Case {
    std::optional<std::string> setting;
    Duration interval;
  };
  // A bare "0" needs no unit, but "12" without one is refused and gives a day, as does a negative
  // duration.
  const std::vector<Case> cases = {
      {std::nullopt, 24h}, {"", 24h},   {"6h", 6h},       {" 90m ", 90min},
      {"0", 0s},           {"0s", 0s},  {"1h30m", 90min}, {"-1m", 24h},
      {"soon", 24h},       {"12", 24h}, {"1.5s", 1500ms},
  };
  for (const auto &c : cases) {
    ScopedEnv env("VANTOR_UPDATE_CHECK_INTERVAL", c.setting);
    EXPECT_EQ(checkInterval(), c.interval) << c.setting.value_or("<unset>");
  }
}

// The notifier writes the state file under a fresh configuration directory.
class UpdateNotifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, which is why the pattern is a writable string.
    std::string pattern = (fs::temp_directory_path() / "vantor-notifier-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Built in place: a temporary copied in would restore the old value as soon as it was
    // destroyed.
    config_.emplace("XDG_CONFIG_HOME", dir_.string());
  }
  void TearDown() override {
    // The variable is restored first, so it does not name a deleted directory.
    config_.reset();
    fs::remove_all(dir_);
  }

  std::optional<std::string> stateVersion() {
    const ServerStates states = loadState();
    auto found = states.find(kServer);
    if (found == states.end()) return std::nullopt;
    return found->second.version;
  }
  void removeState() { fs::remove(dir_ / "vantor" / "state.json"); }

  static constexpr const char *kServer = "https://api.example/";
  static constexpr const char *kNotice =
      "vantor: control plane runs v0.58.0, this client is v0.57.0 - run 'vantor update'\n";
  fs::path dir_;
  std::optional<ScopedEnv> config_;
};

TEST_F(UpdateNotifierTest, TellsOnceAndWritesTheStateOncePerNewVersion) {
  std::ostringstream out;
  UpdateNotifier notifier("v0.57.0", kServer, out);

  notifier.observe(" v0.58.0\n");
  EXPECT_EQ(out.str(), kNotice);
  EXPECT_EQ(stateVersion(), "v0.58.0") << "kept under the server as resolved, trimmed";

  // With the file gone, a second write for the same version would show up as a new entry.
  removeState();
  notifier.observe("v0.58.0");
  EXPECT_EQ(stateVersion(), std::nullopt) << "the same version is not written again";

  notifier.observe("v0.59.0");
  EXPECT_EQ(stateVersion(), "v0.59.0");
  // Blank versions neither replace the stored one nor print anything.
  notifier.observe("");
  notifier.observe("   ");
  EXPECT_EQ(stateVersion(), "v0.59.0");
  EXPECT_EQ(out.str(), kNotice) << "the notice is printed once";
}

TEST_F(UpdateNotifierTest, TheSameVersionIsRememberedButNotTold) {
  std::ostringstream out;
  UpdateNotifier notifier("v0.57.0", kServer, out);
  // The missing "v" makes no difference to the comparison, but the version is stored as received.
  notifier.observe("0.57.0");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(stateVersion(), "0.57.0");
}

TEST_F(UpdateNotifierTest, AVersionTheStateFileHoldsIsToldWithoutRewritingIt) {
  std::ostringstream out;
  UpdateNotifier notifier("v0.57.0", kServer, out);
  // Marks the version as already on disk. No file exists here, so a write would be noticed.
  notifier.setPersisted("v0.58.0");
  notifier.observe("v0.58.0");
  EXPECT_EQ(out.str(), kNotice);
  EXPECT_EQ(stateVersion(), std::nullopt);
}

TEST_F(UpdateNotifierTest, ManyThreadsStillTellOnce) {
  std::ostringstream out;
  UpdateNotifier notifier("v0.57.0", kServer, out);
  {
    // The inner block ends by joining the threads, so all 400 calls are over before the stream and
    // the file are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&notifier] {
        for (int i = 0; i < 50; ++i)
          notifier.observe("v0.58.0");
      });
    }
  }
  EXPECT_EQ(out.str(), kNotice);
  EXPECT_EQ(stateVersion(), "v0.58.0");
}

} // namespace
} // namespace vantor::cli
