// Tar archives a container sends to `pod cp`, unpacked into a scratch directory. The first byte
// picks the target (every name or the entry "top", renamed or not) and the size of the pieces
// the archive arrives in; the rest is the archive. Whatever the archive holds, nothing may appear
// beside the destination, and no link in the copied tree may lead above it, which the harness
// checks by resolving each link the way the kernel does (links followed, ".." taken physically).
#include "base/text.h"
#include "tar/extract.h"
#include "tar/reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string box;  // holds nothing but the destination
std::string dest; // box + "/dest"

std::string join(const std::string &root, const std::vector<std::string> &parts) {
  return parts.empty() ? root : root + "/" + vantor::text::join(parts, "/");
}

// The target of the link at `path`.
std::string linkText(const std::string &path) {
  char text[4096];
  const ssize_t n = readlink(path.c_str(), text, sizeof text);
  if (n < 0) std::abort();
  return std::string(text, static_cast<std::size_t>(n));
}

// Whether following `target` from the directory `dir` (components below `root`) stays below
// `root`. A loop of links resolves nowhere, which is inside.
bool staysInside(const std::string &root, std::vector<std::string> dir, const std::string &target) {
  if (target.starts_with("/")) return false;
  std::deque<std::string> todo;
  for (std::string &part : vantor::text::split(target, "/"))
    todo.push_back(std::move(part));
  for (int hops = 0; !todo.empty();) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (dir.empty()) return false;
      dir.pop_back();
      continue;
    }
    dir.push_back(part);
    struct stat info {};
    if (lstat(join(root, dir).c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    if (++hops > 40) return true;
    const std::string link = linkText(join(root, dir));
    dir.pop_back();
    if (link.starts_with("/")) return false;
    const std::vector<std::string> linkParts = vantor::text::split(link, "/");
    todo.insert(todo.begin(), linkParts.begin(), linkParts.end());
  }
  return true;
}

// Checks every link below `root` (the copied tree), then descends.
void checkTree(const std::string &root, const std::vector<std::string> &dir) {
  DIR *listing = opendir(join(root, dir).c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent *item = readdir(listing)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const std::string &name : names) {
    std::vector<std::string> path = dir;
    path.push_back(name);
    struct stat info {};
    if (lstat(join(root, path).c_str(), &info) != 0) std::abort();
    if (S_ISDIR(info.st_mode)) {
      checkTree(root, path);
    } else if (S_ISLNK(info.st_mode)) {
      if (!staysInside(root, dir, linkText(join(root, path)))) {
        std::fprintf(stderr, "link %s leads outside %s\n", join(root, path).c_str(), root.c_str());
        std::abort();
      }
    }
  }
}

// The box holds the destination and nothing else.
void checkBox() {
  DIR *listing = opendir(box.c_str());
  if (listing == nullptr) std::abort();
  while (const dirent *item = readdir(listing)) {
    const std::string name = item->d_name;
    if (name != "." && name != ".." && name != "dest") {
      std::fprintf(stderr, "%s appeared beside the destination\n", name.c_str());
      std::abort();
    }
  }
  closedir(listing);
}

int removeOne(const char *path, const struct stat *, int, FTW *) {
  return remove(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char dir[] = "/tmp/fuzz-tar-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  box = dir;
  dest = box + "/dest";
  // Each input's destination is removed after it; the empty box goes at a normal exit.
  std::atexit([] { rmdir(box.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view archive(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (mkdir(dest.c_str(), 0700) != 0) std::abort();

  const bool everything = (pick & 1) != 0;
  const vantor::tar::ExtractTarget target{dest, everything ? "." : "top",
                                          (pick & 2) != 0 ? "local" : ""};
  vantor::tar::Extractor extractor(target, [](const std::string &) {});
  vantor::tar::Reader reader(extractor);
  const std::size_t piece = (pick >> 2) == 0 ? archive.size() : 1 + (pick >> 2) * 37u;
  bool ok = true;
  for (std::size_t at = 0; ok && at < archive.size(); at += piece)
    ok = static_cast<bool>(reader.feed(archive.substr(at, piece)));
  if (ok) (void)reader.finish();

  checkBox();
  checkTree(target.leaf.empty() ? dest : dest + "/" + target.leaf, {});
  if (nftw(dest.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS) != 0) std::abort();
  return 0;
}
