/*
 * Selects the release artifact for a platform by a linear search. Both kinds of failure wrap one
 * shared sentinel, so callers can recognise them while the message gives the details.
 */
#include "selfupdate/pick.h"

#include "base/text.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace vantor::selfupdate {

const Error &noMatchingArtifact() {
  // Built on the first call and shared by all later ones.
  static const Error sentinel("no matching artifact");
  return sentinel;
}

Result<apitypes::CLIArtifact> Pick(const apitypes::CLIRelease &release, std::string_view os,
                                   std::string_view arch) {
  for (const auto &artifact : release.artifacts) {
    // No aliases are known: "x86_64" does not match "amd64".
    if (artifact.os == os && artifact.arch == arch) return artifact;
  }
  const Error &sentinel = noMatchingArtifact();
  // Handled apart, as the list of available platforms would be empty.
  if (release.artifacts.empty()) {
    return fail(Error::wrap(
        fmt::format("{}: this control plane bundles no CLI binaries", sentinel.message()),
        sentinel));
  }
  std::vector<std::string> available;
  for (const auto &artifact : release.artifacts)
    available.push_back(artifact.os + "/" + artifact.arch);
  return fail(Error::wrap(fmt::format("{} for {}/{} (available: {})", sentinel.message(), os, arch,
                                      text::join(available, ", ")),
                          sentinel));
}

} // namespace vantor::selfupdate
