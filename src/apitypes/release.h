// The build of this program that the server hands out for self-update.
#pragma once

#include "apitypes/fields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::apitypes {

struct CLIArtifact {
  std::string name;      // file name
  std::string os;        // spelled as the build system does, for example windows
  std::string arch;      // for example amd64
  std::int64_t size = 0; // bytes
  std::string sha256;    // hexadecimal digest
  std::string url;       // absolute download URL, fetched as given
};
VANTOR_FIELDS(CLIArtifact, (name, "name", kAlways), (os, "os", kAlways), (arch, "arch", kAlways),
              (size, "size", kAlways), (sha256, "sha256", kOmitEmpty), (url, "url", kAlways))

struct CLIRelease {
  std::string version;
  std::vector<CLIArtifact> artifacts;
  std::string checksumsUrl; // URL of a SHA-256 checksum list
};
VANTOR_FIELDS(CLIRelease, (version, "version", kAlways), (artifacts, "artifacts", kAlways),
              (checksumsUrl, "checksumsUrl", kOmitEmpty))

} // namespace vantor::apitypes
