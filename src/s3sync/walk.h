// The files below a local directory, in lexical order.
#pragma once

#include "base/error.h"

#include <functional>
#include <string>

namespace vantor::s3sync {

// A file found by the walk: its path relative to the walked directory (with "/" between the
// parts) and the path to open.
struct WalkedFile {
  std::string relative;
  std::string path;
};

using WalkVisitor = std::function<Status(const WalkedFile &)>;

// Calls `visit` for every file below `root`: the entries of each directory in byte order of
// their names, subdirectories entered where they sort. Symbolic links are followed to files but
// never into directories, and what is neither a file nor a directory (sockets, pipes, devices)
// is passed over. The first error (an unreadable directory, or one returned by `visit`) ends
// the walk. Errors: "stat %s: <reason>", "open %s: <reason>", "read %s: <reason>",
// "%s: not a directory".
Status walkFiles(const std::string &root, const WalkVisitor &visit);

} // namespace vantor::s3sync
