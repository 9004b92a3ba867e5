// Installing a release artifact over the running executable: download, verify, swap.
#pragma once

#include "apitypes/release.h"
#include "base/context.h"
#include "base/error.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace vantor::selfupdate {

// How artifacts are fetched: plain GETs without a token, each exchange (body included) bounded
// by `timeLimit`. With `httpsOnly` (the server itself speaks https) an artifact URL that is not
// https is refused, and so is a redirect to one.
struct WebClient {
  std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
  bool httpsOnly = false;
};

// Whether a downloaded, executable file may replace the running program; the error says why not.
using BuildCheck = std::function<Status(const Context &ctx, const std::string &file)>;

// The check of every update: an ELF executable of this build's word size, byte order and
// processor that starts and reports its version within a few seconds (trial_run.h).
Status checkBuild(const Context &ctx, const std::string &file);

// Downloads `artifact` next to `path`, checks its size and SHA-256 digest while it streams to
// disk (stopping as soon as it exceeds the declared size), gives it the executable's permission
// bits plus owner-execute, lets `check` examine it and puts it at `path` (replace). An artifact
// without a URL, a digest or a size of at least one byte, or with a URL the web client does not
// allow, is refused before anything is fetched. Progress lines go to `log`. On every failure
// `path` is untouched and the temporary file is gone.
Status Apply(const Context &ctx, const WebClient &web, const std::string &path, std::ostream &log,
             const apitypes::CLIArtifact &artifact, const BuildCheck &check = checkBuild);

} // namespace vantor::selfupdate
