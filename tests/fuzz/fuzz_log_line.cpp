// Log lines from the server: level scan, timestamp split and the whole renderer (with and
// without colour) on arbitrary bytes, also fed as a stream in uneven reads.
#include "cli/kit/log_render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("TZ", "Europe/Berlin", 1); // a zone with daylight saving exercises the zone cache
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);

  auto level = vantor::cli::scanLevel(text);
  if (level.level != vantor::cli::LogLevel::None &&
      (level.start > level.end || level.end > std::min(text.size(), vantor::cli::kLevelScanWindow)))
    std::abort();
  (void)vantor::cli::splitTimestamp(text);

  static const vantor::cli::LogRenderer full(std::string(vantor::cli::kFullTimeLayout), true,
                                             vantor::cli::LogColors::forBackground(true));
  static const vantor::cli::LogRenderer clock(std::string(vantor::cli::kClockTimeLayout), false);
  (void)full.line(text);

  // Stream rendering in reads of 7 bytes, so lines cross read boundaries.
  std::size_t offset = 0;
  std::string out;
  auto status = clock.render(
      [&out](std::string_view chunk) -> vantor::Status {
        out.append(chunk);
        return {};
      },
      [&](char *buf, std::size_t n) -> vantor::Result<std::size_t> {
        std::size_t take = std::min({n, std::size_t{7}, text.size() - offset});
        std::copy_n(text.data() + offset, take, buf);
        offset += take;
        return take;
      });
  if (!status) std::abort();
  return 0;
}
