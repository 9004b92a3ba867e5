// Runs a libFuzzer harness without libFuzzer, so that any compiler's sanitizer build can smoke
// it: every input named on the command line (files, or the files of a directory) once, then
// random mutations of them until -max_total_time=SECONDS has passed. The mutations are blind
// (no coverage feedback); finding deep faults is the job of the real libFuzzer runs
// (scripts/fuzz). A failing input is written to ./smoke-crash-<harness> before the sanitizer
// ends the process, and the seed is printed so that a run can be repeated with -seed=N.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define VANTOR_HAVE_DEATH_CALLBACK 1
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Harnesses that set something up first define this, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

std::string g_current;   // the input being run, written out if the process dies on it
std::string g_crashPath; // where it goes

void saveCurrentInput() {
  std::ofstream(g_crashPath, std::ios::binary) << g_current;
  std::fprintf(stderr, "smoke driver: the failing input is in %s\n", g_crashPath.c_str());
}

void run(const std::string &input) {
  g_current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(g_current.data()),
                         g_current.size());
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inputs of the named files and directories, directory entries in name order.
std::vector<std::string> readInputs(const std::vector<std::string> &names) {
  std::vector<std::string> inputs;
  for (const std::string &name : names) {
    if (!std::filesystem::is_directory(name)) {
      inputs.push_back(readFile(name));
      continue;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(name))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
      inputs.push_back(readFile(file));
  }
  return inputs;
}

// Bytes that delimit or escape something in the formats the harnesses read.
using namespace std::string_view_literals;
constexpr std::string_view kInteresting = "\0\n\r\t \"'\\{}[]:,=$#-.0179\x7f\x80\xbf\xc0\xff"sv;

std::string mutate(const std::vector<std::string> &inputs, std::mt19937_64 &rng) {
  auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  std::string data = inputs.empty() ? std::string() : inputs[pick(inputs.size())];
  const std::size_t steps = 1 + pick(4);
  for (std::size_t step = 0; step < steps; ++step) {
    const std::size_t at = data.empty() ? 0 : pick(data.size() + 1);
    switch (pick(6)) {
    case 0: // flip a bit
      if (at < data.size()) data[at] = static_cast<char>(data[at] ^ (1 << pick(8)));
      break;
    case 1: // insert a delimiter
      data.insert(at, 1, kInteresting[pick(kInteresting.size())]);
      break;
    case 2: // insert a random byte
      data.insert(at, 1, static_cast<char>(pick(256)));
      break;
    case 3: // delete a run
      if (at < data.size()) data.erase(at, 1 + pick(std::min<std::size_t>(8, data.size() - at)));
      break;
    case 4: // repeat a run
      if (at < data.size()) data.insert(at, data.substr(at, 1 + pick(16)));
      break;
    default: // splice in a piece of another input
      if (!inputs.empty()) {
        const std::string &other = inputs[pick(inputs.size())];
        if (!other.empty()) {
          const std::size_t from = pick(other.size());
          data.insert(at, other.substr(from, 1 + pick(other.size() - from)));
        }
      }
    }
  }
  return data;
}

} // namespace

int main(int argc, char **argv) {
  double seconds = 0;
  std::uint64_t seed = std::random_device()();
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("-max_total_time=")) {
      seconds = std::stod(std::string(arg.substr(16)));
    } else if (arg.starts_with("-seed=")) {
      seed = std::stoull(std::string(arg.substr(6)));
    } else if (arg.starts_with("-")) {
      std::cerr << "smoke driver: ignoring " << arg << "\n";
    } else {
      names.emplace_back(arg);
    }
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  g_crashPath = "smoke-crash-" + std::filesystem::path(argv[0]).filename().string();
#ifdef VANTOR_HAVE_DEATH_CALLBACK
  __sanitizer_set_death_callback(saveCurrentInput);
#endif

  const std::vector<std::string> inputs = readInputs(names);
  for (const std::string &input : inputs)
    run(input);
  std::mt19937_64 rng(seed);
  std::size_t mutations = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    run(mutate(inputs, rng));
    ++mutations;
  }
  std::cout << argv[0] << ": " << inputs.size() << " seeds and " << mutations
            << " mutations clean (-seed=" << seed << ")\n";
  return 0;
}
