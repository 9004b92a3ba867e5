// Durations from flags, files and the environment. A parsed duration formats into text that
// parses back to the same value.
#include "base/duration.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  auto parsed = vantor::parseDuration(text);
  if (!parsed) return 0;
  const std::string formatted = vantor::formatDuration(*parsed);
  auto again = vantor::parseDuration(formatted);
  if (!again || *again != *parsed) {
    std::fprintf(stderr, "%lld ns formats as %s, which parses %s\n",
                 static_cast<long long>(parsed->count()), formatted.c_str(),
                 again ? "to another value" : again.error().message().c_str());
    std::abort();
  }
  return 0;
}
