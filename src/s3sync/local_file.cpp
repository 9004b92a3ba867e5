/*
 * Wraps one POSIX file descriptor in a move-only owner: open creates it, moves hand it on and
 * leave -1 behind, and the destructor closes whatever is still held. Sequential reads advance the
 * descriptor's own offset, which seek sets, while readAt passes its position with the call. Failed
 * system calls become errors built by fileError from errno.
 */
#include "s3sync/local_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantor::s3sync {

Error fileError(std::string_view operation, const std::string &path, int errnoValue) {
  return Error(fmt::format("{} {}: {}", operation, path, std::strerror(errnoValue)));
}

Result<LocalFile> LocalFile::open(const std::string &path) {
  int fd;
  // A signal can interrupt the call before it opens anything, so EINTR means trying again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(fileError("open", path, errno));
  return LocalFile(fd, path);
}

LocalFile::~LocalFile() {
  if (fd_ >= 0) ::close(fd_);
}

LocalFile::LocalFile(LocalFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LocalFile &LocalFile::operator=(LocalFile &&other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Result<std::uint64_t> LocalFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return fail(fileError("stat", path_, errno));
  return static_cast<std::uint64_t>(info.st_size);
}

Status LocalFile::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return fail(fileError("seek", path_, errno));
  }
  return {};
}

Result<std::size_t> LocalFile::read(char *buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    // A count below n is passed on as it is, so a caller that needs all n bytes must loop.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(fileError("read", path_, errno));
  }
}

Result<std::size_t> LocalFile::readAt(char *buffer, std::size_t n, std::uint64_t offset) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(fileError("read", path_, errno));
  }
}

} // namespace vantor::s3sync
