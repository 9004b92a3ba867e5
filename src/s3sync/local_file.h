// A local file opened for reading, closed when the value goes away. Errors name the operation
// and the path: "open %s: <reason>", "stat %s: <reason>", "read %s: <reason>".
#pragma once

#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vantor::s3sync {

class LocalFile {
public:
  static Result<LocalFile> open(const std::string &path);
  ~LocalFile();
  LocalFile(LocalFile &&other) noexcept;
  LocalFile &operator=(LocalFile &&other) noexcept;
  LocalFile(const LocalFile &) = delete;
  LocalFile &operator=(const LocalFile &) = delete;

  // The size of the opened file (what an upload sends).
  Result<std::uint64_t> size() const;
  // Moves the current offset to `offset` bytes from the start. Error: "seek %s: <reason>".
  Status seek(std::uint64_t offset);
  // Up to `n` bytes at the current offset; 0 at the end of the file.
  Result<std::size_t> read(char *buffer, std::size_t n);
  // Up to `n` bytes from `offset`, leaving the current offset alone; 0 at the end of the file.
  Result<std::size_t> readAt(char *buffer, std::size_t n, std::uint64_t offset) const;
  int descriptor() const { return fd_; }
  const std::string &path() const { return path_; }

private:
  LocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// "<operation> <path>: <the system's reason for errno>".
Error fileError(std::string_view operation, const std::string &path, int errnoValue);

} // namespace vantor::s3sync
