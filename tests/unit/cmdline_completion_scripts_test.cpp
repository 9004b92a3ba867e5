// Drives the generated shell scripts against this test binary acting as the program.
#include "cmdline/command.h"
#include "cmdline/completion_scripts.h"
#include "cmdline_sample_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace vantor::cmdline {
namespace {

namespace fs = std::filesystem;
using testing::SampleTree;

constexpr const char *kProgramModeVariable = "VANTOR_CMDLINE_TEST_PROGRAM";

// Started with kProgramModeVariable set, this binary is the sample tree's program: it runs the
// words of its command line through `execute` and exits before any test starts.
const bool kProgramMode = [] {
  if (std::getenv(kProgramModeVariable) == nullptr) return false;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(cmdline, arg, '\0');)
    args.push_back(arg);
  args.erase(args.begin());
  SampleTree tree;
  Outcome outcome = execute(*tree.root, args, Streams{std::cin, std::cout, std::cerr}, Context());
  if (!outcome.status) std::cerr << "Error: " << outcome.status.error().message() << "\n";
  std::cout.flush();
  std::_Exit(outcome.status ? 0 : 1);
  return true;
}();

bool haveShell(const std::string &shell) {
  return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

struct Shell {
  int status;
  std::string out;
};

Shell runShell(const std::string &command) {
  Shell result{-1, ""};
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.out.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

// A directory with a "vantor" on PATH that runs this binary in program mode, and a working
// directory with a few files for file-name completion.
class CompletionScripts : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantor-cmdline-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "work");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::ofstream(dir_ / "bin" / "vantor")
        << "#!/bin/sh\n"
        << kProgramModeVariable << "=1 exec '" << self.string() << "' \"$@\"\n";
    fs::permissions(dir_ / "bin" / "vantor", fs::perms::owner_all);
    std::ofstream(dir_ / "work" / "my-spec.yaml") << "x";
    std::ofstream(dir_ / "work" / "my-notes.txt") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `body` in a bash that has loaded the script from "vantor completion bash".
  Shell bash(const std::string &body) {
    const fs::path script = dir_ / "driver.bash";
    std::ofstream(script) << "set -u\n"
                          << "export PATH='" << (dir_ / "bin").string() << "':\"$PATH\"\n"
                          << "cd '" << (dir_ / "work").string() << "'\n"
                          << "source <(vantor completion bash) || exit 3\n"
                          << body;
    return runShell("bash --norc --noprofile '" + script.string() + "' 2>&1");
  }

  fs::path dir_;
};

TEST_F(CompletionScripts, BashScriptCompletesThroughTheProgram) {
  // `try LINE WORD...`: completes as bash would for the typed LINE split into COMP_WORDS.
  const std::string tryFunction = R"(
try() {
    COMP_LINE=$1; COMP_POINT=${#1}; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _vantor_complete
    local IFS='|'; echo "[${COMPREPLY[*]}]"
}
complete -p vantor
)";
  struct Case {
    const char *call;
    const char *want;
  };
  const Case cases[] = {
      {"try 'vantor pl' vantor pl", "[placement]"},
      {"try 'vantor placement ' vantor placement ''", "[create|list|rollback|show]"},
      {"try 'vantor mplace c' vantor mplace c", "[create]"},
      {"try 'vantor -o ' vantor -o ''", "[json|table|yaml]"},
      // Bash splits "--output=j" at "=": the script glues it for the program and hands back
      // only the part bash replaces.
      {"try 'vantor --output=j' vantor --output = j", "[json]"},
      {"try 'vantor --output=' vantor --output =", "[=json|=table|=yaml]"},
      {"try 'vantor placement create --li' vantor placement create --li", "[--limit]"},
      {"try 'vantor placement show ' vantor placement show ''", "[alpha|beta|gamma]"},
      // No proposals of its own: file names.
      {"try 'vantor placement create my-s' vantor placement create my-s", "[my-spec.yaml]"},
      // Proposals exhausted or no such command: nothing, not even file names.
      {"try 'vantor placement show alpha my' vantor placement show alpha my", "[]"},
      {"try 'vantor bogus my' vantor bogus my", "[]"},
  };
  std::string body = tryFunction;
  std::string want = "complete -F _vantor_complete vantor\n";
  for (const auto &c : cases) {
    body += c.call + std::string("\n");
    want += c.want + std::string("\n");
  }
  const Shell shell = bash(body);
  EXPECT_EQ(shell.status, 0);
  EXPECT_EQ(shell.out, want);
}

TEST_F(CompletionScripts, BashScriptQuotesALoneCandidate) {
  // Bash inserts a lone candidate as it stands: a blank in it must arrive escaped.
  const Shell shell = bash(R"(
COMP_LINE='vantor placement rollback --reason ro' COMP_POINT=${#COMP_LINE}
COMP_WORDS=(vantor placement rollback --reason ro) COMP_CWORD=4 COMPREPLY=()
_vantor_complete
printf '%s\n' "${COMPREPLY[@]}"
)");
  EXPECT_EQ(shell.out, "rolled\\ back\\ by\\ hand\n");
}

TEST_F(CompletionScripts, ScriptsNameTheProgramAndEntryPoint) {
  EXPECT_NE(bashCompletionScript("vantor").find("complete -F _vantor_complete vantor"),
            std::string::npos);
  EXPECT_NE(zshCompletionScript("my-cli", true).find("compdef _my_cli my-cli"), std::string::npos);
  EXPECT_NE(zshCompletionScript("my-cli", false).find("__completeNoDesc"), std::string::npos);
  EXPECT_NE(fishCompletionScript("vantor", true).find("complete -c vantor -f"), std::string::npos);
  EXPECT_EQ(fishCompletionScript("vantor", true).find("__completeNoDesc"), std::string::npos);
  EXPECT_NE(powershellCompletionScript("vantor", true).find("-CommandName 'vantor'"),
            std::string::npos);
  for (const char *slot : {"@PROG@", "@IDENT@", "@COMPLETE@"}) {
    EXPECT_EQ(bashCompletionScript("vantor").find(slot), std::string::npos) << slot;
    EXPECT_EQ(powershellCompletionScript("vantor", true).find(slot), std::string::npos) << slot;
  }
}

TEST_F(CompletionScripts, OtherShellsAcceptTheirScripts) {
  struct Case {
    const char *shell;     // the program that checks
    const char *name;      // the subcommand of "completion"
    const char *checkHead; // the check, followed by the quoted script path
    const char *checkTail;
  };
  const Case cases[] = {
      {"zsh", "zsh", "zsh -n ", ""},
      {"fish", "fish", "fish --no-execute ", ""},
      {"pwsh", "powershell",
       "pwsh -NoProfile -Command '$null = [scriptblock]::Create((Get-Content -Raw ", "))'"},
  };
  int checked = 0;
  for (const auto &c : cases) {
    if (!haveShell(c.shell)) continue;
    ++checked;
    const fs::path script = dir_ / (std::string("script.") + c.name);
    const Shell generated = runShell("'" + (dir_ / "bin" / "vantor").string() + "' completion " +
                                     c.name + " > '" + script.string() + "'");
    ASSERT_EQ(generated.status, 0);
    const Shell check =
        runShell(std::string(c.checkHead) + "\"" + script.string() + "\"" + c.checkTail + " 2>&1");
    EXPECT_EQ(check.status, 0) << c.shell << ": " << check.out;
  }
  if (checked == 0) GTEST_SKIP() << "none of zsh, fish, pwsh is installed";
}

} // namespace
} // namespace vantor::cmdline
