// Writing a whole buffer to a file descriptor.
#pragma once

#include "base/error.h"

#include <string_view>

namespace vantor {

// Writes all of `data` to `fd`, going on after interrupted and partial writes. Error: the
// system's reason (strerror), for the caller to put after what it was writing.
Status writeAll(int fd, std::string_view data);

} // namespace vantor
