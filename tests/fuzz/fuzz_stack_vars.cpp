// Stack files through the whole local pipeline: ${VAR} substitution (with a variables file
// and the environment), the strict decoder and the validation.
#include "cli/stack/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>

namespace {
std::string stackPath;
std::string envPath;

void writeFile(const std::string &path, const void *data, std::size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char dir[] = "/tmp/fuzz-stack-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  stackPath = std::string(dir) + "/web.yaml";
  envPath = std::string(dir) + "/vars.env";
  const std::string vars = "NAME=web\nEMPTY=\nGPU=2\nexport TOKEN='s3cr3t'\n";
  writeFile(envPath, vars.data(), vars.size());
  setenv("FROM_ENV", "value", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  writeFile(stackPath, data, size);
  (void)vantor::cli::loadStack(stackPath, envPath);
  return 0;
}
