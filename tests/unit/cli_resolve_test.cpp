/*
 * Checks how the command line settles on a server and token, and how it reports API errors. The
 * resolution tests write a config file into a private folder, set environment variables and fill
 * RootOptions, then call resolve or client. Flags win over the environment, which wins over the
 * contexts in the file. Environment variables belong to the whole process, so the fixture resets
 * them before each test.
 */
#include "base/files.h"
#include "cli/kit/config.h"
#include "cli/root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vantor::cli {
namespace {

using ServerAndToken = std::pair<std::string, std::string>;

// Points the configuration directory at a fresh temporary folder and clears the variables
// that resolution reads.
class ResolveTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process ID and test name keep test processes that run side by side out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("vantor-resolve-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder with the same name, and its config would be
    // picked up.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // Values from the developer's own shell would otherwise override the config under test.
    for (const char *name : {"VANTOR_SERVER", "VANTOR_TOKEN", "VANTOR_CONTEXT"})
      ::unsetenv(name);
  }
  // Variables set by a test stay set here; the next SetUp clears them.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns void because ASSERT_TRUE needs that. Tests that skip this call run without a config
  // file.
  void writeConfig(const std::string &text) {
    std::filesystem::create_directories(dir_ / "vantor");
    ASSERT_TRUE(files::writeFilePrivate((dir_ / "vantor" / "config.yaml").string(), text, 0600));
  }

  std::filesystem::path dir_;
};

// Context b has no token, so a test can see whether the token of a leaks into it.
constexpr const char *kTwoContexts = "currentContext: a\n"
                                     "contexts:\n"
                                     "    a:\n"
                                     "        server: https://a.example\n"
                                     "        token: ta\n"
                                     "    b:\n"
                                     "        server: https://b.example\n";

TEST_F(ResolveTest, PrecedenceOfFlagsEnvironmentAndContexts) {
  writeConfig(kTwoContexts);
  RootOptions options;
  auto resolved = options.resolve();
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(*resolved, ServerAndToken("https://a.example", "ta"));

  ::setenv("VANTOR_CONTEXT", "b", 1);
  EXPECT_EQ(options.resolve()->first, "https://b.example");
  // The token is empty and not "ta": server and token come from the same context.
  EXPECT_EQ(options.resolve()->second, "");

  ::setenv("VANTOR_SERVER", "https://env.example", 1);
  ::setenv("VANTOR_TOKEN", "tenv", 1);
  EXPECT_EQ(*options.resolve(), ServerAndToken("https://env.example", "tenv"));

  options.server = "https://flag.example";
  options.token = "tflag";
  options.context = "a";
  // Context a is named as well, yet its values lose to the explicit server and token flags.
  EXPECT_EQ(*options.resolve(), ServerAndToken("https://flag.example", "tflag"));
}

TEST_F(ResolveTest, UnknownContextsFailOnlyWhenNamedByFlagOrEnvironment) {
  // A stale currentContext in the file is no error and resolves to an empty server.
  writeConfig("currentContext: gone\n");
  RootOptions options;
  auto quiet = options.resolve();
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->first, "");

  options.context = "x";
  EXPECT_EQ(options.resolve().error().message(), "context \"x\" not found in config");
  // An empty option counts as not given, which leaves the variable to name the context.
  options.context.clear();
  ::setenv("VANTOR_CONTEXT", "y", 1);
  EXPECT_EQ(options.resolve().error().message(), "context \"y\" not found in config");
}

TEST_F(ResolveTest, BrokenConfigStopsEvenWithServerAndToken) {
  // The unclosed bracket makes the YAML invalid. The file is parsed even though both flags are
  // present, so the error still surfaces.
  writeConfig("contexts: [\n");
  RootOptions options;
  options.server = "https://x.example";
  options.token = "t";
  auto resolved = options.resolve();
  ASSERT_FALSE(resolved);
  const std::string prefix = "parsing " + (dir_ / "vantor" / "config.yaml").string() + ": yaml: ";
  // Only the start is compared, since the rest is the parser's wording. Searching back from
  // position 0 yields 0 or npos.
  EXPECT_EQ(resolved.error().message().rfind(prefix, 0), 0u) << resolved.error().message();
}

TEST_F(ResolveTest, ClientReportsMissingOrInvalidServers) {
  // No config file exists in this test, and that alone is not an error; the empty server is.
  RootOptions options;
  EXPECT_EQ(options.client().error().message(),
            "no server configured - run 'vantor login' or pass --server");
  options.server = "example.com";
  EXPECT_EQ(options.client().error().message(), "invalid server URL \"example.com\"");
  options.server = "https://example.com/";
  auto client = options.client();
  ASSERT_TRUE(client);
  // The trailing slash is cut from the stored URL.
  EXPECT_EQ((*client)->Server(), "https://example.com");
}

TEST(DescribeAPIError, DetailLinesByVerbosityAndStatus) {
  client::ApiError api;
  api.statusCode = 503;
  api.message = "busy";
  api.code = "Overloaded";
  api.requestId = "r-1";
  api.details = {{"spec.flavor", "invalid", "unknown flavor"}};
  // The API error sits under another message, so its details must be found through the wrapping.
  const Error error = Error::wrap("ordering: " + api.text(), api.toError());

  std::ostringstream quiet, verbose, plain, notFound;
  describeAPIError(quiet, error, false);
  EXPECT_EQ(quiet.str(), "  request ID: r-1 (name it when reporting this)\n");
  describeAPIError(verbose, error, true);
  EXPECT_EQ(verbose.str(),
            "  code: Overloaded\n  field spec.flavor: invalid unknown flavor\n  request ID: r-1\n");
  describeAPIError(plain, Error("not an API error"), true);
  EXPECT_EQ(plain.str(), "");
  // The request ID is still set, but a 404 without verbose output prints nothing.
  api.statusCode = 404;
  describeAPIError(notFound, api.toError(), false);
  EXPECT_EQ(notFound.str(), "");
}

} // namespace
} // namespace vantor::cli
