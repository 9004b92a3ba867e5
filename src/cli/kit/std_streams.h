// Byte-level access to a command's standard streams: straight to the file descriptor when the
// stream is the process's own (no buffering in between, so a pipe sees each piece at once),
// through the iostream otherwise.
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <cstddef>
#include <istream>
#include <ostream>
#include <string_view>

namespace vantor::cli {

// Waits for input and copies up to `n` bytes into `buf`; 0 at the end of the input. A wait on
// the process's own input ends with the context's error once `ctx` ends.
Result<std::size_t> readSome(const Context &ctx, std::istream &in, char *buf, std::size_t n);
// Writes all of `data` and flushes it.
Status writeAll(std::ostream &out, std::string_view data);

// The file descriptor behind std::cin/cout/cerr, or -1 for any other stream.
int descriptorOf(const std::ios &stream);

} // namespace vantor::cli
