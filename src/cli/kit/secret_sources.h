// Where the values of a workspace secret come from: literals, files, env files and one line of
// standard input, gathered into one map before anything is sent.
#pragma once

#include "base/error.h"
#include "cmdline/command.h"

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

struct SecretSources {
  std::vector<std::string> literal; // KEY=VALUE
  std::vector<std::string> file;    // KEY=PATH
  std::vector<std::string> envFile; // PATH of a KEY=VALUE file
  std::string stdinKey;             // KEY whose value is one line of standard input

  // Registers --from-literal, --from-file, --from-env-file and --from-stdin; each occurrence of a
  // repeatable flag is one entry (commas stay inside the value).
  void addTo(cmdline::Command &command);

  // The values of every source, read in a fixed order (literals, files, env files, stdin); a key
  // given twice is an error naming the later source.
  Result<std::map<std::string, std::string>> collect(std::istream &in) const;
};

// One line of `in` (a last line without newline counts), trimmed; "no <what> on stdin" when it is
// empty. When `in` is the process's standard input and that is a terminal, "<what>: " is asked on
// standard error and the line is typed hidden.
Result<std::string> readSecretLine(std::istream &in, std::string_view what);

// The KEY=VALUE entries of an env file's text: blank lines and # comments skipped, an "export "
// prefix dropped, keys and values trimmed, one pair of matching quotes around a value removed.
// Errors name `path` and the 1-based line.
Result<std::vector<std::pair<std::string, std::string>>> parseEnvFile(std::string_view path,
                                                                      std::string_view content);

} // namespace vantor::cli
