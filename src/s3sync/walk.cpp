#include "s3sync/walk.h"

#include "s3sync/local_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace vantor::s3sync {

namespace {

struct DirCloser {
  void operator()(DIR *dir) const { ::closedir(dir); }
};

struct Entry {
  std::string name;
  unsigned char type; // d_type; DT_UNKNOWN when the file system does not tell
};

Result<std::vector<Entry>> readEntries(const std::string &dirPath) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(dirPath.c_str()));
  if (!dir) return fail(fileError("open", dirPath, errno));
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(fileError("read", dirPath, errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry &a, const Entry &b) { return a.name < b.name; });
  return entries;
}

enum class Kind { File, Directory, Other };

// What the walk does with an entry: a directory (not a link to one) is entered; a file, or a
// link that leads to a file, is visited; anything else is passed over.
Result<Kind> kindOf(const std::string &path, unsigned char type) {
  if (type == DT_DIR) return Kind::Directory;
  if (type == DT_REG) return Kind::File;
  struct stat info {};
  if (type == DT_UNKNOWN) {
    if (::lstat(path.c_str(), &info) != 0) return fail(fileError("lstat", path, errno));
    if (S_ISDIR(info.st_mode)) return Kind::Directory;
    if (S_ISREG(info.st_mode)) return Kind::File;
    if (!S_ISLNK(info.st_mode)) return Kind::Other;
  } else if (type != DT_LNK) {
    return Kind::Other;
  }
  // A symbolic link: its target decides, and a dangling link is the caller's error to see.
  if (::stat(path.c_str(), &info) != 0) return Kind::File;
  return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

Status walkDirectory(const std::string &dirPath, const std::string &relative,
                     const WalkVisitor &visit) {
  VANTOR_TRY_ASSIGN(std::vector<Entry> entries, readEntries(dirPath));
  for (const Entry &entry : entries) {
    const std::string path = dirPath + "/" + entry.name;
    const std::string rel = relative.empty() ? entry.name : relative + "/" + entry.name;
    VANTOR_TRY_ASSIGN(Kind kind, kindOf(path, entry.type));
    if (kind == Kind::Directory) {
      VANTOR_TRY(walkDirectory(path, rel, visit));
    } else if (kind == Kind::File) {
      VANTOR_TRY(visit(WalkedFile{rel, path}));
    }
  }
  return {};
}

} // namespace

Status walkFiles(const std::string &root, const WalkVisitor &visit) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return fail(fileError("stat", root, errno));
  if (!S_ISDIR(info.st_mode)) return failf("{}: not a directory", root);
  std::string dirPath = root;
  while (dirPath.size() > 1 && dirPath.back() == '/')
    dirPath.pop_back();
  return walkDirectory(dirPath, "", visit);
}

} // namespace vantor::s3sync
