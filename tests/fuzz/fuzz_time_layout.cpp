// Time layouts given by the user (--time-format, the configuration file): any layout text
// compiles and formats any instant at any offset.
#include "base/time_layout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The first 12 bytes pick the instant and the offset; the rest is the layout.
  std::int64_t nanos = 0;
  std::int32_t offset = 0;
  if (size >= 12) {
    std::memcpy(&nanos, data, 8);
    std::memcpy(&offset, data + 8, 4);
    nanos /= 4; // years 1824..2115: clear of the overflow at the ends of the nanosecond clock
    data += 12;
    size -= 12;
  }
  const vantor::TimeLayout layout(std::string_view(reinterpret_cast<const char *>(data), size));
  const auto instant =
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(nanos));
  const vantor::CivilTime civil = vantor::civilTime(instant, offset % (26 * 3600));
  (void)layout.format(civil, (nanos & 1) ? "CET" : "");
  return 0;
}
