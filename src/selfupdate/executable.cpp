/*
 * Finds the running executable and swaps a new file into its place by renaming, keeping the
 * previous one under a second name. The path with ".old" appended ties the parts together: replace
 * creates that copy and CleanupOld deletes it.
 */
#include "selfupdate/executable.h"

#include "base/files.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace vantor::selfupdate {

namespace {

Error renameError(const std::string &from, const std::string &to, int err) {
  return Error(fmt::format("rename {} {}: {}", from, to, std::strerror(err)));
}

std::unexpected<Error> wrapped(std::string_view context, Error cause) {
  std::string message = fmt::format("{}: {}", context, cause.message());
  return fail(Error::wrap(std::move(message), std::move(cause)));
}

} // namespace

Result<std::string> ExecutablePath() {
  VANTOR_TRY_ASSIGN(std::string path, files::executablePath());
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (resolved == nullptr) return path;
  return std::string(resolved.get());
}

std::string oldCopyPath(const std::string &path) {
  return path + ".old";
}

void CleanupOld(const std::string &path) {
  (void)::unlink(oldCopyPath(path).c_str());
}

Status replace(const std::string &newFile, const std::string &path) {
  // A copy left by an earlier update is removed first, since link fails when its new name already
  // exists.
  const std::string old = oldCopyPath(path);
  (void)::unlink(old.c_str());

  const bool linked = ::link(path.c_str(), old.c_str()) == 0;
  // The rename runs only if the link failed. After it nothing exists at path until the next
  // rename, so a failure there has to move the file back.
  if (!linked && ::rename(path.c_str(), old.c_str()) != 0) {
    return wrapped("cannot move the running binary aside", renameError(path, old, errno));
  }
  if (::rename(newFile.c_str(), path.c_str()) != 0) {
    // Saved because the undo calls below can overwrite errno.
    const int err = errno;
    // Back to where we started: the running executable under its own name, no ".old" copy.
    if (linked) {
      (void)::unlink(old.c_str());
    } else {
      (void)::rename(old.c_str(), path.c_str());
    }
    return wrapped("cannot install the new binary", renameError(newFile, path, err));
  }
  return {};
}

} // namespace vantor::selfupdate
