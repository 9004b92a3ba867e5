#include "base/write_all.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vantor {

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    // A descriptor that takes nothing would otherwise be retried for ever.
    if (written == 0) return fail(std::strerror(EIO));
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

} // namespace vantor
