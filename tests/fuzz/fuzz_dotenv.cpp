// The variables file beside a stack file: KEY=VALUE lines with exports, quotes and comments.
#include "cli/stack/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string path;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char dir[] = "/tmp/fuzz-dotenv-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  path = std::string(dir) + "/.env";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  // An empty input skips fwrite but still leaves an empty file to load.
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  auto vars = vantor::cli::loadDotEnv(path);
  // A refused file is a valid outcome; only an accepted one is checked for empty keys.
  if (vars) {
    for (const auto &[key, value] : *vars)
      if (key.empty()) std::abort();
  }
  return 0;
}
