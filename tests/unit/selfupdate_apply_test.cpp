#include "selfupdate/apply.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantor::selfupdate {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TestHttpServer;

constexpr const char *kNewBuild = "#!/bin/sh\necho new build\n";
constexpr const char *kNewBuildSha =
    "13cc23bc12e41e5fd81ff1ccca23af3127da04b0eecc115ca12d2f2cd4727052";

// A directory holding an "executable" and a server that hands out its successor.
class ApplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantor-apply-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "vantor").string();
    std::ofstream(path_, std::ios::binary) << "old build";
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  apitypes::CLIArtifact artifact() const {
    apitypes::CLIArtifact a;
    a.name = "vantor-linux-amd64";
    a.os = "linux";
    a.arch = "amd64";
    a.size = static_cast<std::int64_t>(std::string(kNewBuild).size());
    a.sha256 = kNewBuildSha;
    a.url = server_.url() + "/download/vantor-linux-amd64";
    return a;
  }

  // The builds here are shell scripts: the check of every update (an executable of this machine
  // that reports its version) is replaced by one that records what it was shown.
  Status apply(const apitypes::CLIArtifact &a, const Context &ctx = Context(),
               const WebClient &web = WebClient{}) {
    return Apply(ctx, web, path_, log_, a, [this](const Context &, const std::string &file) {
      checked_.push_back(read(file));
      return checkResult_;
    });
  }

  std::string read(const fs::path &path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_))
      found.insert(entry.path().filename().string());
    return found;
  }
  mode_t mode(const std::string &path) const {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  void expectUntouched() const {
    EXPECT_EQ(read(path_), "old build");
    EXPECT_EQ(mode(path_), 0640u);
    EXPECT_EQ(names(), (std::set<std::string>{"vantor"})) << "no temporary file, no .old";
  }

  TestHttpServer server_;
  fs::path dir_;
  std::string path_;
  std::ostringstream log_;
  std::vector<std::string> checked_;
  Status checkResult_;
};

TEST_F(ApplyTest, InstallsAVerifiedDownload) {
  server_.enqueue(Reply{200, {}, kNewBuild});
  auto a = artifact();
  for (char &c : a.sha256)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); // published in capitals

  auto applied = apply(a);
  ASSERT_TRUE(applied) << applied.error().message();

  EXPECT_EQ(read(path_), kNewBuild);
  EXPECT_EQ(mode(path_), 0740u) << "the old permission bits plus owner-execute";
  EXPECT_EQ(read(path_ + ".old"), "old build");
  EXPECT_EQ(names(), (std::set<std::string>{"vantor", "vantor.old"}));
  EXPECT_EQ(log_.str(), "downloading " + a.url + "\nchecksum ok (13cc23bc12e41e5f)\n");
  EXPECT_EQ(checked_, std::vector<std::string>{kNewBuild}) << "checked before the swap";

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/download/vantor-linux-amd64");
  EXPECT_FALSE(requests[0].hasHeader("Authorization"));
}

// Every failure leaves the executable as it was and nothing else behind.
TEST_F(ApplyTest, FailuresLeaveTheExecutableUntouched) {
  struct Case {
    std::string what;
    std::function<void(apitypes::CLIArtifact &)> change;
    std::optional<Reply> reply; // none: nothing may be fetched
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no url", [](auto &a) { a.url.clear(); }, std::nullopt, "artifact carries no download URL"},
      {"no digest", [](auto &a) { a.sha256.clear(); }, std::nullopt,
       "no SHA256 published for vantor-linux-amd64 - refusing to replace the binary"},
      // The digest of the empty input would otherwise install an empty file.
      {"size 0",
       [](auto &a) {
         a.size = 0;
         a.sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
       },
       std::nullopt, "no size published for vantor-linux-amd64 - refusing to replace the binary"},
      {"negative size", [](auto &a) { a.size = -1; }, std::nullopt,
       "no size published for vantor-linux-amd64 - refusing to replace the binary"},
      {"not found", [](auto &) {}, Reply{404, {}, "gone"},
       "downloading vantor-linux-amd64: HTTP 404"},
      {"short body", [](auto &) {}, Reply{200, {}, "#!/bin/sh\n"},
       "vantor-linux-amd64: got 10 bytes, expected 25"},
      {"long body", [](auto &) {}, Reply{200, {}, std::string(kNewBuild) + "# more\n"},
       "downloading vantor-linux-amd64: the server sends more than the declared 25 bytes"},
      {"other digest", [](auto &a) { a.sha256 = std::string(64, '0'); }, Reply{200, {}, kNewBuild},
       std::string("checksum mismatch for vantor-linux-amd64: got ") + kNewBuildSha +
           ", expected " + std::string(64, '0')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = server_.requestCount();
    if (c.reply) server_.enqueue(*c.reply);
    auto a = artifact();
    c.change(a);
    auto applied = apply(a);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(), c.message);
    EXPECT_EQ(server_.requestCount() - before, c.reply ? 1u : 0u);
    expectUntouched();
  }
}

TEST_F(ApplyTest, ABodyLongerThanDeclaredStopsTheDownloadThere) {
  // The body never ends: only stopping at the declared size ends the download.
  server_.enqueue(Reply{200,
                        {},
                        std::string(256 * 1024, 'x'),
                        std::chrono::milliseconds(0),
                        /*holdOpen=*/true});
  auto a = artifact();
  a.size = 10;
  const Context ctx = Context().withTimeout(std::chrono::seconds(20));
  auto applied = apply(a, ctx);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(),
            "downloading vantor-linux-amd64: the server sends more than the declared 10 bytes");
  EXPECT_FALSE(ctx.done()) << "stopped at once, not by the time limit";
  EXPECT_TRUE(checked_.empty());
  expectUntouched();
}

TEST_F(ApplyTest, ARefusedBuildIsNotInstalledAndTheReasonIsNamed) {
  server_.enqueue(Reply{200, {}, kNewBuild});
  checkResult_ = fail("not an ELF file");
  auto applied = apply(artifact());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "refusing to install vantor-linux-amd64: not an ELF file");
  EXPECT_EQ(checked_.size(), 1u);
  expectUntouched();
}

TEST_F(ApplyTest, TheRealCheckRefusesAScript) {
  server_.enqueue(Reply{200, {}, kNewBuild});
  auto applied = Apply(Context(), WebClient{}, path_, log_, artifact());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "refusing to install vantor-linux-amd64: not an ELF file");
  expectUntouched();
}

TEST_F(ApplyTest, AnHttpsServerHandsOutNoPlainHttpArtifact) {
  auto a = artifact();
  a.url = "http://user:pw@127.0.0.1:1/download/vantor-linux-amd64";
  auto applied = apply(a, Context(), WebClient{std::chrono::seconds(5), /*httpsOnly=*/true});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(),
            "refusing to download vantor-linux-amd64 from "
            "\"http://user:xxxxx@127.0.0.1:1/download/vantor-linux-amd64\": the server speaks "
            "https, its artifacts must too");
  EXPECT_EQ(server_.requestCount(), 0u);
  expectUntouched();
}

TEST_F(ApplyTest, ADownloadCutOffMidwayLeavesNothingBehind) {
  server_.enqueue(Reply{200, {}, "#!/bin/sh\n", std::chrono::milliseconds(0), /*holdOpen=*/true});
  const Context ctx = Context().withTimeout(std::chrono::milliseconds(300));
  auto applied = apply(artifact(), ctx);
  ASSERT_FALSE(applied);
  EXPECT_TRUE(applied.error().message().starts_with("downloading vantor-linux-amd64: "))
      << applied.error().message();
  EXPECT_TRUE(errors::is(applied.error(), Context::deadlineExceededError()));
  expectUntouched();
}

TEST_F(ApplyTest, AnUnwritableDirectoryIsNamedWithTheWayOut) {
  path_ = (dir_ / "missing" / "vantor").string();
  auto applied = apply(artifact());
  ASSERT_FALSE(applied);
  const std::string dir = (dir_ / "missing").string();
  EXPECT_EQ(applied.error().message(),
            "cannot write to " + dir + ": open " + dir +
                "/.vantor-update-*: No such file or directory (try 'sudo vantor update', or "
                "reinstall into a writable dir with VANTOR_INSTALL_DIR=... curl -fsSL "
                "<server>/install.sh | sh)");
  EXPECT_EQ(server_.requestCount(), 0u);
}

} // namespace
} // namespace vantor::selfupdate
