/*
 * Checks the exact output of printUpdate, as text by default and as JSON or YAML when the options
 * name a format. One helper builds the results, so the cases differ just in availability, action
 * and artifact.
 */
#include "cli/tools/update.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

UpdateResult result(bool available, std::string action, bool withArtifact = false) {
  // The braces fill the fields by position, in the order in which the JSON and YAML below list
  // them. A new field in the middle would shift the values.
  UpdateResult r{
      "v0.57.0",    "v0.58.0",        "https://api.example", available, "/usr/local/bin/vantor",
      std::nullopt, std::move(action)};
  if (withArtifact) {
    apitypes::CLIArtifact a;
    a.name = "vantor-linux-amd64";
    a.os = "linux";
    a.arch = "amd64";
    // 102400 extra bytes are about 0.098 MiB, which rounds to 0.1. The YAML case shows the same
    // size as the plain number 26316800.
    a.size = 25 * 1024 * 1024 + 100 * 1024; // 25.1 MiB
    a.sha256 = "ab12";
    a.url = "https://api.example/download/vantor-linux-amd64";
    r.artifact = a;
  }
  return r;
}

TEST(PrintUpdate, TheLinesPeopleRead) {
  const std::string head = "client: v0.57.0\nserver: v0.58.0 (https://api.example)\n"
                           "path:   /usr/local/bin/vantor\n";
  struct Case {
    UpdateResult result;
    std::string tail;
  };
  // "cancelled" and "updated" decide the last line by themselves. With an empty action the
  // availability flag decides, and "none" reads as up to date here. An artifact adds its name and
  // size to the offer.
  const std::vector<Case> cases = {
      {result(true, "", true),
       "update available: vantor-linux-amd64 (25.1 MiB)\nrun 'vantor update' to install it\n"},
      {result(true, ""), "update available\nrun 'vantor update' to install it\n"},
      {result(false, ""), "up to date: this client matches the control plane\n"},
      {result(false, "none"), "up to date: this client matches the control plane\n"},
      {result(true, "cancelled", true), "cancelled: binary unchanged\n"},
      {result(true, "updated", true),
       "updated: v0.57.0 -> v0.58.0 - run 'vantor version' to confirm\n"},
  };
  RootOptions options;
  for (const auto &c : cases) {
    std::ostringstream out;
    ASSERT_TRUE(printUpdate(options, out, c.result));
    EXPECT_EQ(out.str(), head + c.tail) << c.result.action;
  }
}

TEST(PrintUpdate, JsonWritesEveryKeyButAnAbsentArtifact) {
  RootOptions options;
  options.output.name = "json";
  std::ostringstream out;
  // The missing artifact drops its key, but the empty action stays as "", so scripts can rely on
  // that key.
  ASSERT_TRUE(printUpdate(options, out, result(true, "")));
  EXPECT_EQ(out.str(), R"({
  "client": "v0.57.0",
  "server": "v0.58.0",
  "serverUrl": "https://api.example",
  "updateAvailable": true,
  "path": "/usr/local/bin/vantor",
  "action": ""
}
)");

  std::ostringstream yaml;
  options.output.name = "yaml";
  ASSERT_TRUE(printUpdate(options, yaml, result(true, "updated", true)));
  EXPECT_EQ(yaml.str(), R"(client: v0.57.0
server: v0.58.0
serverUrl: https://api.example
updateAvailable: true
path: /usr/local/bin/vantor
artifact:
    name: vantor-linux-amd64
    os: linux
    arch: amd64
    size: 26316800
    sha256: ab12
    url: https://api.example/download/vantor-linux-amd64
action: updated
)");
}

} // namespace
} // namespace vantor::cli
