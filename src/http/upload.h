// Requests whose body is read from an open file while it is sent, so that an upload of any size
// runs in constant memory.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "http/transport.h"

#include <cstdint>

namespace vantor::http {

// `size` bytes read from the descriptor `fd`, starting at its current offset.
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
};

// Sends `request` (its `body` is ignored) with the file's bytes as the body and "Content-Length:
// size", and reads the reply like `exchange` (up to `request.bodyLimit`). Redirects are not
// followed, since the body cannot be sent twice. A read error or a file that ends early fails the
// exchange with the file's error; cancellation and the time limit act as in `exchange`.
Result<Response> exchangeFile(const Context &ctx, const Request &request, const FileBody &body);

} // namespace vantor::http
