#include "tar/extract.h"

#include "base/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantor::tar {

namespace {

// Directories get their mode, but always stay open to their owner so that what the archive puts
// in them can be written (also a read-only directory).
constexpr mode_t kOwnerAccess = 0700;

class OwnedFd {
public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd &operator=(OwnedFd &&other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

std::string reason(int error) {
  return std::strerror(error);
}

Error outside(const std::string &name) {
  return Error(fmt::format("refusing archive entry {}: it points outside the destination",
                           text::quote(name)));
}

// An existing entry at `leaf` in `dirFd`, not followed; none when there is nothing.
Result<std::optional<struct stat>> lookAt(int dirFd, const std::string &leaf,
                                          const std::string &display) {
  struct stat info {};
  if (::fstatat(dirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (errno == ENOENT) return std::optional<struct stat>();
  return failf("stat {}: {}", display, reason(errno));
}

// Makes room for a new non-directory at `leaf`: an existing file or link is removed (never
// written through: it may be a link, or share its data with a file elsewhere); a directory
// stays and is an error.
Status clearForNonDirectory(int dirFd, const std::string &leaf, const std::string &display) {
  VANTOR_TRY_ASSIGN(const auto existing, lookAt(dirFd, leaf, display));
  if (!existing) return {};
  if (S_ISDIR(existing->st_mode)) {
    return failf("cannot overwrite directory {} with a non-directory", display);
  }
  if (::unlinkat(dirFd, leaf.c_str(), 0) != 0) {
    return failf("remove {}: {}", display, reason(errno));
  }
  return {};
}

// The target of the symbolic link `leaf` in `dirFd`.
Result<std::string> readLink(int dirFd, const std::string &leaf, const std::string &display) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dirFd, leaf.c_str(), text.data(), text.size());
  if (n < 0) return failf("read link {}: {}", display, reason(errno));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Why a link at `components` to `target` could lead outside the copied tree, which starts
// `floor` components down; empty when it cannot. The target may climb the link's own directories
// (real ones: names never pass through a link) and then only descend: a ".." after a name could
// climb out of wherever another link of the archive, made before or after this one, leads ("s -> ."
// makes "s/../x" the destination's parent), so such a target is left out too.
std::string whyNotInside(const std::string &target, const std::vector<std::string> &components,
                         std::size_t floor) {
  constexpr std::string_view kOutside = "it points outside the destination";
  if (target.empty() || target.starts_with("/")) return std::string(kOutside);
  std::size_t depth = components.size() - 1; // of the link's directory
  if (depth < floor) return std::string(kOutside);
  bool named = false;
  for (const std::string &part : text::split(target, "/")) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      named = true;
    } else if (named) {
      return "it climbs with \"..\" after a name, which could lead outside the destination";
    } else if (depth-- == floor) {
      return std::string(kOutside);
    }
  }
  return {};
}

} // namespace

Result<std::vector<std::string>> safeComponents(const std::string &name) {
  if (name.starts_with("/")) return fail(outside(name));
  std::vector<std::string> out;
  for (std::string &part : text::split(name, "/")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return fail(outside(name));
    out.push_back(std::move(part));
  }
  return out;
}

// Where one entry goes: an open directory and the name in it ("" for that directory itself).
struct Extractor::Place {
  OwnedFd dir;
  std::string leaf;
  std::string display; // the local path, for messages
};

Extractor::Extractor(ExtractTarget target, std::function<void(const std::string &)> warn)
    : target_(std::move(target)), warn_(std::move(warn)) {}

Extractor::~Extractor() {
  if (fileFd_ >= 0) ::close(fileFd_);
  if (rootFd_ >= 0) ::close(rootFd_);
}

// The entry's path below `parentDir`, its top component renamed to the leaf.
Result<std::vector<std::string>> Extractor::localComponents(const std::string &name) const {
  VANTOR_TRY_ASSIGN(std::vector<std::string> components, safeComponents(name));
  if (target_.topName != ".") {
    if (components.empty() || components.front() != target_.topName) {
      return failf("refusing archive entry {}: it is not part of {}", text::quote(name),
                   text::quote(target_.topName));
    }
    components.erase(components.begin());
  }
  if (!target_.leaf.empty()) components.insert(components.begin(), target_.leaf);
  return components;
}

// Opens the directories down to the entry's parent, creating missing ones, and never passing
// through a symbolic link.
Result<Extractor::Place> Extractor::placeOf(const std::vector<std::string> &components) {
  if (rootFd_ < 0) {
    rootFd_ = ::open(target_.parentDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) return failf("open {}: {}", target_.parentDir, reason(errno));
  }
  Place place{OwnedFd(::dup(rootFd_)), "", target_.parentDir};
  if (place.dir.get() < 0) return failf("open {}: {}", target_.parentDir, reason(errno));
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string &part = components[i];
    place.display += "/" + part;
    int fd =
        ::openat(place.dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(place.dir.get(), part.c_str(), 0755 | kOwnerAccess) != 0 && errno != EEXIST) {
        return failf("mkdir {}: {}", place.display, reason(errno));
      }
      fd = ::openat(place.dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      if (errno == ELOOP || errno == ENOTDIR) {
        return failf("refusing to write through {}: it is a symbolic link or not a directory",
                     place.display);
      }
      return failf("open {}: {}", place.display, reason(errno));
    }
    place.dir = OwnedFd(fd);
  }
  if (!components.empty()) {
    place.leaf = components.back();
    place.display += "/" + place.leaf;
  }
  return place;
}

Status Extractor::begin(const Entry &entry) {
  VANTOR_TRY_ASSIGN(const std::vector<std::string> components, localComponents(entry.name));
  VANTOR_TRY_ASSIGN(Place place, placeOf(components));
  switch (entry.type) {
  case EntryType::Directory:
    return createDirectory(entry, place);
  case EntryType::File:
    return createFile(entry, place);
  case EntryType::Symlink:
    return createSymlink(entry, place, components);
  case EntryType::HardLink:
    return createHardLink(entry, place, components);
  case EntryType::Other:
    break;
  }
  skip(fmt::format("skipped {}: not a file, directory or link (type {})", place.display,
                   text::quote(std::string(1, entry.typeFlag))));
  return {};
}

Status Extractor::data(std::string_view bytes) {
  if (fileFd_ < 0) return {}; // the data of an entry that was left out
  while (!bytes.empty()) {
    const ssize_t n = ::write(fileFd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failf("write {}: {}", filePath_, reason(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status Extractor::end() {
  if (fileFd_ < 0) return {};
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(fileMtime_), 0}};
  (void)::futimens(fileFd_, times); // the content matters; a lost time stamp does not
  const int fd = std::exchange(fileFd_, -1);
  if (::close(fd) != 0) return failf("close {}: {}", filePath_, reason(errno));
  return {};
}

Status Extractor::createDirectory(const Entry &entry, const Place &place) {
  if (place.leaf.empty()) return {}; // the destination directory itself
  const mode_t mode = (entry.mode & 0777) | kOwnerAccess;
  if (::mkdirat(place.dir.get(), place.leaf.c_str(), mode) == 0) return {};
  if (errno != EEXIST) return failf("mkdir {}: {}", place.display, reason(errno));
  VANTOR_TRY_ASSIGN(const auto existing, lookAt(place.dir.get(), place.leaf, place.display));
  if (existing && S_ISDIR(existing->st_mode)) return {};
  return failf("cannot overwrite non-directory {} with a directory", place.display);
}

Status Extractor::createFile(const Entry &entry, const Place &place) {
  if (place.leaf.empty()) {
    return failf("cannot overwrite directory {} with a file", place.display);
  }
  VANTOR_TRY(clearForNonDirectory(place.dir.get(), place.leaf, place.display));
  const int fd = ::openat(place.dir.get(), place.leaf.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode & 0777);
  if (fd < 0) return failf("create {}: {}", place.display, reason(errno));
  fileFd_ = fd;
  filePath_ = place.display;
  fileMtime_ = entry.mtime;
  return {};
}

std::string Extractor::whyLinkLeaves(const std::string &target,
                                     const std::vector<std::string> &components) const {
  // The copied tree starts below the renamed top entry (or at parentDir for its content).
  return whyNotInside(target, components, target_.leaf.empty() ? 0 : 1);
}

// A link is made only when its target, read from the link's own directory, stays inside the
// copied tree.
Status Extractor::createSymlink(const Entry &entry, const Place &place,
                                const std::vector<std::string> &components) {
  if (place.leaf.empty()) {
    return failf("cannot overwrite directory {} with a link", place.display);
  }
  if (const std::string why = whyLinkLeaves(entry.linkName, components); !why.empty()) {
    skip(fmt::format("skipped link {} -> {}: {}", place.display, entry.linkName, why));
    return {};
  }
  VANTOR_TRY(clearForNonDirectory(place.dir.get(), place.leaf, place.display));
  if (::symlinkat(entry.linkName.c_str(), place.dir.get(), place.leaf.c_str()) != 0) {
    return failf("symlink {}: {}", place.display, reason(errno));
  }
  return {};
}

// A hard link to a symbolic link is that link once more at another place, where its target is
// read from another directory: it is made only when the target stays inside from there too.
Status Extractor::createHardLink(const Entry &entry, const Place &place,
                                 const std::vector<std::string> &components) {
  if (place.leaf.empty()) {
    return failf("cannot overwrite directory {} with a link", place.display);
  }
  VANTOR_TRY_ASSIGN(const std::vector<std::string> targetComponents,
                    localComponents(entry.linkName));
  VANTOR_TRY_ASSIGN(const Place target, placeOf(targetComponents));
  if (target.leaf.empty()) return failf("cannot link {} to a directory", place.display);
  VANTOR_TRY_ASSIGN(const auto existing, lookAt(target.dir.get(), target.leaf, target.display));
  if (existing && S_ISLNK(existing->st_mode)) {
    VANTOR_TRY_ASSIGN(const std::string text,
                      readLink(target.dir.get(), target.leaf, target.display));
    if (const std::string why = whyLinkLeaves(text, components); !why.empty()) {
      skip(fmt::format("skipped link {} -> {}: {}", place.display, text, why));
      return {};
    }
  }
  VANTOR_TRY(clearForNonDirectory(place.dir.get(), place.leaf, place.display));
  if (::linkat(target.dir.get(), target.leaf.c_str(), place.dir.get(), place.leaf.c_str(), 0) !=
      0) {
    return failf("link {} to {}: {}", place.display, target.display, reason(errno));
  }
  return {};
}

void Extractor::skip(const std::string &why) {
  ++skipped_;
  if (warn_) warn_(why);
}

} // namespace vantor::tar
