// Renders a table or runs the teardown prompt, for the terminal tests that drive it under a
// pseudo-terminal (tests/e2e/test_terminal_output.py).
//
//   term_output_probe table                 a table with a phase column on standard output
//   term_output_probe confirm QUESTION [--yes]
//                                           the teardown prompt; "agreed" or "Error: ..." and
//                                           whether the terminal mode came back unchanged
//   term_output_probe palette               the palette the process chose and how long it took
#include "base/signals.h"
#include "cli/kit/confirm.h"
#include "cli/kit/table.h"
#include "term/palette.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace vantor;

int table() {
  const auto status = cli::renderTable(std::cout, {"NAME", "PHASE", "GPU"},
                                       {{"qwen-7b", "Live", "1x L4"},
                                        {"llama-70b", "AwaitingCapacity", "4x H100"},
                                        {"mistral", "Suspended", "-"}},
                                       1);
  return status ? 0 : 1;
}

bool sameMode(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int confirm(const std::string &question, bool yes) {
  termios before{}, after{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
  const Context context = signals::cancelOnInterrupt(Context());
  const Status agreed = cli::confirmTeardown(yes, question, context);
  if (terminal && ::tcgetattr(STDIN_FILENO, &after) == 0)
    std::cerr << (sameMode(before, after) ? "terminal restored\n" : "terminal NOT restored\n");
  if (!agreed) {
    std::cerr << "Error: " << agreed.error().message() << "\n";
    return 1;
  }
  std::cout << "agreed\n";
  return 0;
}

int palette() {
  const auto started = std::chrono::steady_clock::now();
  const term::Palette &chosen = term::palette();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::cout << fmt::format("dark={} level={} ms={}\n", chosen.dark, static_cast<int>(chosen.level),
                           took.count());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "table") return table();
  if (command == "palette") return palette();
  if (command == "confirm" && argc > 2)
    return confirm(argv[2], argc > 3 && std::string(argv[3]) == "--yes");
  std::cerr << "usage: term_output_probe table | palette | confirm QUESTION [--yes]\n";
  return 2;
}
