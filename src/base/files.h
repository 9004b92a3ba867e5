// Files and directories of the user: configuration folder, whole-file reads and safe writes,
// the running executable and programs on $PATH.
#pragma once

#include "base/error.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantor::files {

// $XDG_CONFIG_HOME when it is set and absolute, else $HOME/.config. Error: "neither
// $XDG_CONFIG_HOME nor $HOME are defined".
Result<std::string> userConfigDir();

// $HOME, else the home directory of the user's account entry; empty when neither is known.
std::string homeDir();

// The whole content of the file; none when it does not exist. Errors: "open %s: <reason>",
// "read %s: <reason>".
Result<std::optional<std::string>> readFileIfExists(const std::string &path);

// Creates the directory and any missing parents with `mode` (less the umask), like mkdir -p; an
// existing directory is fine. Error: "mkdir %s: <reason>" naming the part that failed.
Status makeDirs(const std::string &path, mode_t mode);

// Replaces the file at `path` with `data` so that readers see either the old or the new content,
// never a part: the data goes to a new temporary file in the same directory, created exclusively
// with `mode` (less the umask), is synced and then renamed over `path`. On failure the temporary
// file is removed and the old file is untouched. Errors: "open %s: <reason>", "write %s: ...",
// "sync %s: ...", "close %s: ...", "rename %s: ..." naming `path`.
Status writeFilePrivate(const std::string &path, std::string_view data, mode_t mode);

// The absolute path of the running executable (still its old path after it was replaced).
Result<std::string> executablePath();

// The path of `program` found in the absolute directories of $PATH (an executable regular
// file), or none. A name with a slash is checked as it is, without searching. Relative entries
// of $PATH (empty, ".") are skipped so that the current directory never supplies a program.
std::optional<std::string> lookPath(std::string_view program);

} // namespace vantor::files
