// A local file or directory tree as a tar archive, produced piece by piece as it is read (so a
// tree of any size streams without being held in memory).
#pragma once

#include "base/error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor::tar {

class Source {
public:
  // The tree at `localPath` under the archive name `topName` ("." leaves the top directory's
  // own entry out, so only its content is stored). The top path is followed when it is a link;
  // links below it are stored as links. Regular files, directories and symbolic links are
  // stored; `warn` receives a line for anything else (sockets, devices), which is left out.
  Source(std::string localPath, std::string topName, std::function<void(const std::string &)> warn);
  ~Source();
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  // Copies up to `n` bytes of the archive into `buf`; 0 once it is complete. Errors name the
  // local file that could not be read (or that changed size while it was read).
  Result<std::size_t> read(char *buf, std::size_t n);

  // How many entries were left out so far.
  int skipped() const { return skipped_; }

private:
  struct Pending {
    std::string path; // local
    std::string name; // in the archive
    bool top = false;
  };
  Status next();
  Status addDirectory(const Pending &item, std::uint32_t mode, std::int64_t mtime);

  std::function<void(const std::string &)> warn_;
  std::vector<Pending> stack_; // depth first, next entry on top
  std::string buffered_;       // header or padding bytes not yet read
  std::size_t bufferedAt_ = 0;
  int fileFd_ = -1;
  std::string filePath_;
  std::uint64_t fileLeft_ = 0;
  std::uint64_t fileSize_ = 0;
  int skipped_ = 0;
  bool ended_ = false;
};

} // namespace vantor::tar
