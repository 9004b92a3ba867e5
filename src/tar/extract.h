// Unpacks a tar archive that came from elsewhere into a local directory without ever writing
// outside it: names that are absolute, climb with "..", or lie outside the expected top entry
// end the extraction; links that could point outside (also by way of other links) are not
// created; an existing symbolic link is never followed (it is replaced, or refused when a later
// name would pass through it).
#pragma once

#include "tar/reader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::tar {

// Where the archive goes: the entry named `topName` (and everything below it) becomes `leaf`
// in the directory `parentDir`. A `topName` of "." stands for every name in the archive; an
// empty `leaf` puts the top entry's content straight into `parentDir`.
struct ExtractTarget {
  std::string parentDir;
  std::string topName;
  std::string leaf;
};

class Extractor : public EntrySink {
public:
  // `warn` receives one line per entry that is left out (a link pointing outside, a device).
  Extractor(ExtractTarget target, std::function<void(const std::string &)> warn);
  ~Extractor() override;

  Status begin(const Entry &entry) override;
  Status data(std::string_view bytes) override;
  Status end() override;

  // How many entries were left out.
  int skipped() const { return skipped_; }

private:
  struct Place;
  Result<std::vector<std::string>> localComponents(const std::string &name) const;
  Result<Place> placeOf(const std::vector<std::string> &components);
  Status createDirectory(const Entry &entry, const Place &place);
  Status createFile(const Entry &entry, const Place &place);
  Status createSymlink(const Entry &entry, const Place &place,
                       const std::vector<std::string> &components);
  Status createHardLink(const Entry &entry, const Place &place,
                        const std::vector<std::string> &components);
  std::string whyLinkLeaves(const std::string &target,
                            const std::vector<std::string> &components) const;
  void skip(const std::string &why);

  ExtractTarget target_;
  std::function<void(const std::string &)> warn_;
  int rootFd_ = -1;
  int fileFd_ = -1;
  std::string filePath_; // for error messages
  std::int64_t fileMtime_ = 0;
  int skipped_ = 0;
};

// Splits an archive name into its components, "." and empty ones dropped. Error for absolute
// names and names with a ".." component.
Result<std::vector<std::string>> safeComponents(const std::string &name);

} // namespace vantor::tar
