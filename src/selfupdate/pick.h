// Choosing the artifact of a release that runs on a given operating system and processor.
#pragma once

#include "apitypes/release.h"
#include "base/error.h"

#include <string_view>

namespace vantor::selfupdate {

// The sentinel every "no matching artifact" failure wraps (compare with errors::is).
const Error &noMatchingArtifact();

// The first artifact whose `os` and `arch` equal the given ones exactly. Otherwise an error
// wrapping noMatchingArtifact(): "... for os/arch (available: a/b, c/d)", or, for a release
// without artifacts, "...: this control plane bundles no CLI binaries".
Result<apitypes::CLIArtifact> Pick(const apitypes::CLIRelease &release, std::string_view os,
                                   std::string_view arch);

} // namespace vantor::selfupdate
