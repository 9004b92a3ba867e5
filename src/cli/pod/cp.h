// `pod cp`: copies files and directories between this machine and a container, as a tar
// stream through an exec session running the container's own tar.
#pragma once

#include "cli/kit/options.h"

#include <memory>
#include <optional>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newPodCpCommand(RootOptions &options);

// One side of a copy: "POD:PATH" names a path in a pod, anything else a local path.
struct CopyOperand {
  std::string pod; // empty for a local path
  std::string path;
  bool remote() const { return !pod.empty(); }
};

// A word is remote when it has a colon and the part before it could be a pod name (not empty,
// no slash); "./a:b" or an absolute path names a local file with a colon.
CopyOperand parseCopyOperand(const std::string &word);

// A path split for tar: the directory tar changes into and the name it archives there.
// "a/b/c" -> ("a/b", "c"), "c" -> (".", "c"), "/c" -> ("/", "c"), "a/b/" -> ("a", "b"),
// "/" -> ("/", "."). None for an empty path or one ending in "..".
struct SplitPath {
  std::string dir;
  std::string base;
};
std::optional<SplitPath> splitForTar(const std::string &path);

// What an exit code of the container's tar means; 127 (no such program) gets its own message.
std::string tarFailureMessage(int exitCode);

} // namespace vantor::cli
