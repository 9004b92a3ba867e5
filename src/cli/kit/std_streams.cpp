/*
 * Reads and writes through the raw descriptor when handed one of the process's standard streams,
 * and through the stream itself otherwise, such as a string stream. Bytes already buffered in
 * std::cin are not seen by the descriptor read, so the two ways of reading it do not mix.
 */
#include "cli/kit/std_streams.h"

#include "base/input_wait.h"
#include "base/write_all.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vantor::cli {

int descriptorOf(const std::ios &stream) {
  if (&stream == &std::cin) return STDIN_FILENO;
  if (&stream == &std::cout) return STDOUT_FILENO;
  if (&stream == &std::cerr) return STDERR_FILENO;
  return -1;
}

Result<std::size_t> readSome(const Context &ctx, std::istream &in, char *buf, std::size_t n) {
  if (const int fd = descriptorOf(in); fd >= 0) {
    InputWait wait(fd, ctx);
    for (;;) {
      VANTOR_TRY(wait.ready());
      const ssize_t got = ::read(fd, buf, n);
      // 0 is the end of input; fewer than n bytes is normal.
      if (got >= 0) return static_cast<std::size_t>(got);
      // A descriptor shared with a non-blocking reader may have nothing after all.
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        return failf("read standard input: {}", std::strerror(errno));
      }
    }
  }
  // A stream that has ended or failed reads as 0 bytes, the same as end of input above.
  if (!in.good()) return 0;
  in.read(buf, static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount());
}

Status writeAll(std::ostream &out, std::string_view data) {
  if (const int fd = descriptorOf(out); fd >= 0) {
    out.flush(); // whatever the stream still holds goes first
    if (auto written = vantor::writeAll(fd, data); !written)
      return failf("write: {}", written.error().message());
    return {};
  }
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out) return fail("write failed");
  return {};
}

} // namespace vantor::cli
