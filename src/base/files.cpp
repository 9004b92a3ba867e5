/*
 * Reads and replaces whole files, creates directories, and finds the configuration folder, the
 * home directory, the running executable and programs, by direct POSIX calls. A write runs as a
 * chain: a temporary file is created beside the target, filled, synced and closed, then renamed
 * over the target, and the directory is synced last. Failed opens, reads and renames are reported
 * with the operation, the path and the errno text. Apart from a random generator per thread for
 * temporary names, nothing is remembered between calls.
 */
#include "base/files.h"

#include "base/environment.h"
#include "base/text.h"
#include "base/write_all.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantor::files {

namespace {

std::unexpected<Error> systemError(std::string_view operation, std::string_view path, int err) {
  return failf("{} {}: {}", operation, path, std::strerror(err));
}

bool isDirectory(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Closes a descriptor once, on every path out of a scope.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result (a deferred write error can surface here).
  int close() {
    const int result = ::close(fd_);
    // The descriptor is forgotten even when close fails, so the destructor cannot close a number
    // that may meanwhile belong to another open file.
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

// A fresh name beside `path`: hidden, so that a left-over file does not clutter listings.
std::string temporaryName(const std::string &path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // "/etc/app.conf" becomes "/etc/.app.conf.tmp-" and 16 hexadecimal digits; staying in the
  // target's directory keeps the rename within one file system.
  return fmt::format("{}.{}.tmp-{:016x}", path.substr(0, nameStart), path.substr(nameStart),
                     random());
}

// Creates the temporary file exclusively, so that it is never someone else's file.
Result<std::pair<std::string, int>> createTemporary(const std::string &path, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName(path);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{std::move(name), fd};
    // Only a name clash is worth another try, as the next attempt draws a new name.
    if (errno != EEXIST) return systemError("open", path, errno);
  }
  return systemError("open", path, EEXIST);
}

// Writes, syncs and closes the temporary file.
Status fillTemporary(int rawFd, std::string_view data, const std::string &path) {
  FileDescriptor fd(rawFd);
  if (auto written = writeAll(fd.get(), data); !written)
    return failf("write {}: {}", path, written.error().message());
  // Synced before the caller renames, so that a crash cannot leave the final name on data that
  // never reached the disk.
  if (::fsync(fd.get()) != 0) return systemError("sync", path, errno);
  if (fd.close() != 0) return systemError("close", path, errno);
  return {};
}

// Makes the rename itself durable; best effort, as some file systems cannot sync a directory.
void syncDirectoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  // Keeping the slash makes "/file" give "/" rather than an empty name.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

bool isExecutableFile(const std::string &path) {
  struct stat info {};
  // AT_EACCESS asks about the effective user and group, by which an exec would be judged, instead
  // of the real ones.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0 &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

} // namespace

Result<std::string> userConfigDir() {
  const std::string xdg = env::value("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  const std::string home = env::value("HOME");
  if (home.empty()) return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return home + "/.config";
}

std::string homeDir() {
  if (std::string home = env::value("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd *found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
  // strings of the entry live in the local buffer, so the return must copy pw_dir out.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return "";
  }
  return found->pw_dir;
}

Result<std::optional<std::string>> readFileIfExists(const std::string &path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file gives an empty optional; a file that exists without content gives an
    // empty string.
    if (errno == ENOENT) return std::optional<std::string>();
    return systemError("open", path, errno);
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (got == 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  return std::optional<std::string>(std::move(content));
}

Status makeDirs(const std::string &path, mode_t mode) {
  if (path.empty()) return systemError("mkdir", path, ENOENT);
  if (isDirectory(path)) return {};
  // Each prefix ending before a slash, then the whole path: "a/b/c" gives "a", "a/b", "a/b/c".
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    // A failed mkdir is accepted if the directory is there, perhaps made by another process at the
    // same moment. Parts ending in a slash are skipped, as in "a//b" or "a/b/", because the
    // shorter prefix was handled already.
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), mode) != 0) {
      const int err = errno;
      // EEXIST here means that something other than a directory has the name, hence ENOTDIR.
      if (!isDirectory(part)) return systemError("mkdir", part, err == EEXIST ? ENOTDIR : err);
    }
    if (end == std::string::npos) break;
  }
  return {};
}

Status writeFilePrivate(const std::string &path, std::string_view data, mode_t mode) {
  VANTOR_TRY_ASSIGN(auto temporary, createTemporary(path, mode));
  const auto &[temporaryPath, fd] = temporary;
  Status written = fillTemporary(fd, data, path);
  if (written && ::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    written = systemError("rename", path, errno);
  }
  if (!written) {
    ::unlink(temporaryPath.c_str());
    return written;
  }
  syncDirectoryOf(path);
  return {};
}

Result<std::string> executablePath() {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return systemError("readlink", "/proc/self/exe", errno);
    // readlink cuts a long path silently, so a result that fills the buffer may be incomplete and
    // is read again at twice the size, 256 and then 512.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  // After the file was replaced or removed, the kernel appends this marker to the old path.
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

std::optional<std::string> lookPath(std::string_view program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) {
    std::string path(program);
    if (isExecutableFile(path)) return path;
    return std::nullopt;
  }
  for (const std::string &dir : text::split(env::value("PATH"), ":")) {
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + std::string(program);
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

} // namespace vantor::files
