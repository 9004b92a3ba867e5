// The running executable on disk: where it is, and swapping a verified new build into its place.
#pragma once

#include "base/error.h"

#include <string>

namespace vantor::selfupdate {

// The path of the running executable with symbolic links resolved (the unresolved path when
// resolving fails), so an update replaces the file itself rather than a link to it.
Result<std::string> ExecutablePath();

// Where the previous executable is kept after an update: the path with ".old" appended.
std::string oldCopyPath(const std::string &path);

// Deletes the previous executable left by an earlier update; every error is ignored.
void CleanupOld(const std::string &path);

// Puts `newFile` (in the same directory) at `path` and keeps the running executable as the
// ".old" copy. A working executable stays at `path` throughout: the running one is first given
// its second name by a hard link, then the new file is renamed over `path` in one step. Where
// the file system refuses hard links, the running executable is renamed aside instead and
// renamed back when the new file cannot be put in place. Errors: "cannot move the running
// binary aside: %w", "cannot install the new binary: %w".
Status replace(const std::string &newFile, const std::string &path);

} // namespace vantor::selfupdate
