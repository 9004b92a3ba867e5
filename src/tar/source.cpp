/*
 * Turns a file tree into tar bytes on demand, holding at most one open file and one small buffer.
 * read() drains the buffer first, then the open file's data, then asks next() for another entry,
 * and once the stack is empty it buffers the end marker. next() pops one entry and refills the
 * buffer with its header; for a directory, addDirectory() also pushes the children. That order
 * keeps each header directly before its data and padding.
 */
#include "tar/source.h"

#include "tar/header.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantor::tar {

namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// Children of a "." top get bare names, so "a" is stored as "a" and not "./a".
std::string joinName(const std::string &dir, const std::string &leaf) {
  if (dir == ".") return leaf;
  return dir + "/" + leaf;
}

// The names in a directory, sorted so that archives of the same tree are the same.
Result<std::vector<std::string>> listDirectory(const std::string &path) {
  DIR *dir = ::opendir(path.c_str());
  if (dir == nullptr) return failf("open {}: {}", path, reason(errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared here and saved before closedir can overwrite it.
  errno = 0;
  while (const dirent *item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return failf("read {}: {}", path, reason(error));
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> readLink(const std::string &path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return failf("readlink {}: {}", path, reason(errno));
    // readlink cuts a long target silently, so a result that fills the buffer may be incomplete. A
    // target of exactly 256 bytes goes round again with 512.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

} // namespace

Source::Source(std::string localPath, std::string topName,
               std::function<void(const std::string &)> warn)
    : warn_(std::move(warn)) {
  stack_.push_back({std::move(localPath), std::move(topName), true});
}

Source::~Source() {
  if (fileFd_ >= 0) ::close(fileFd_);
}

// `n` must be above 0, since a result of 0 means the archive is complete. A call may return less
// than `n`, because it copies from one source at a time.
Result<std::size_t> Source::read(char *buf, std::size_t n) {
  for (;;) {
    if (bufferedAt_ < buffered_.size()) {
      const std::size_t take = std::min(n, buffered_.size() - bufferedAt_);
      std::memcpy(buf, buffered_.data() + bufferedAt_, take);
      bufferedAt_ += take;
      return take;
    }
    if (fileFd_ >= 0) {
      if (fileLeft_ > 0) {
        // Never reads past the size written in the header, so a file that grows meanwhile adds
        // nothing extra.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, fileLeft_));
        const ssize_t got = ::read(fileFd_, buf, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failf("read {}: {}", filePath_, reason(errno));
        if (got == 0) return failf("{} shrank while it was being copied", filePath_);
        fileLeft_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      ::close(std::exchange(fileFd_, -1));
      // Tar data fills whole 512-byte blocks: a 700-byte file is followed by 324 zero bytes.
      // fileSize_ is used because fileLeft_ is 0 by now.
      buffered_.assign(paddingAfter(fileSize_), '\0');
      bufferedAt_ = 0;
      continue;
    }
    if (!stack_.empty()) {
      VANTOR_TRY(next());
      continue;
    }
    if (ended_) return 0;
    // Set before the marker is drained, so the marker goes out once and the following pass returns
    // 0.
    ended_ = true;
    buffered_ = endOfArchive();
    bufferedAt_ = 0;
  }
}

// Turns the entry on top of the stack into its header (and opens a file's data).
Status Source::next() {
  const Pending item = std::move(stack_.back());
  stack_.pop_back();
  struct stat info {};
  const int statResult =
      item.top ? ::stat(item.path.c_str(), &info) : ::lstat(item.path.c_str(), &info);
  if (statResult != 0) return failf("stat {}: {}", item.path, reason(errno));

  Entry entry;
  entry.name = item.name;
  // Keeps the permission bits only; setuid, setgid and sticky are dropped.
  entry.mode = info.st_mode & 0777;
  entry.mtime = info.st_mtim.tv_sec;
  // The old offset must go too, or the new header would be read from its middle or skipped.
  // Entries without a header leave the buffer empty, and read() moves on.
  buffered_.clear();
  bufferedAt_ = 0;
  if (S_ISDIR(info.st_mode)) return addDirectory(item, entry.mode, entry.mtime);
  if (S_ISLNK(info.st_mode)) {
    entry.type = EntryType::Symlink;
    VANTOR_TRY_ASSIGN(entry.linkName, readLink(item.path));
    buffered_ = encodeHeader(entry);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    ++skipped_;
    if (warn_) warn_(fmt::format("skipped {}: not a file, directory or link", item.path));
    return {};
  }
  // Opened without following a link that replaced the file since the listing; the size is
  // taken from the open file, so header and data agree.
  const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC | (item.top ? 0 : O_NOFOLLOW));
  if (fd < 0) return failf("open {}: {}", item.path, reason(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failf("{} changed while it was being copied", item.path);
  }
  entry.type = EntryType::File;
  entry.size = static_cast<std::uint64_t>(info.st_size);
  fileFd_ = fd;
  filePath_ = item.path;
  fileSize_ = fileLeft_ = entry.size;
  buffered_ = encodeHeader(entry);
  return {};
}

Status Source::addDirectory(const Pending &item, std::uint32_t mode, std::int64_t mtime) {
  if (item.name != ".") {
    Entry entry;
    // The slash belongs to the header alone; children are joined to item.name without it.
    entry.name = item.name + "/";
    entry.type = EntryType::Directory;
    entry.mode = mode;
    entry.mtime = mtime;
    buffered_ = encodeHeader(entry);
  }
  VANTOR_TRY_ASSIGN(const std::vector<std::string> names, listDirectory(item.path));
  // Pushed in reverse because the stack pops from the back: for a, b, c, the top is a, and
  // everything under a comes out before b.
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    stack_.push_back({item.path + "/" + *name, joinName(item.name, *name), false});
  }
  return {};
}

} // namespace vantor::tar
