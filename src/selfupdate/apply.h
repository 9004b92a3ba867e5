// Installing a release artifact over the running executable: download, verify, swap.
#pragma once

#include "apitypes/release.h"
#include "base/context.h"
#include "base/error.h"

#include <chrono>
#include <ostream>
#include <string>

namespace vantor::selfupdate {

// How artifacts are fetched: plain GETs without a token, each exchange (body included) bounded
// by `timeLimit`.
struct WebClient {
  std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
};

// Downloads `artifact` next to `path`, checks its size and SHA-256 digest while it streams to
// disk, gives it the executable's permission bits plus owner-execute and puts it at `path`
// (replace). An artifact without a URL or without a published digest is refused before
// anything is fetched. Progress lines go to `log`. On every failure `path` is untouched and the
// temporary file is gone.
Status Apply(const Context &ctx, const WebClient &web, const std::string &path, std::ostream &log,
             const apitypes::CLIArtifact &artifact);

} // namespace vantor::selfupdate
