/*
 * Takes one line from a stream and returns it trimmed, with separate errors for a broken stream
 * and a blank or missing line.
 */
#include "cli/secret_line.h"

#include "base/text.h"

namespace vantor::cli {

Result<std::string> readSecretLine(std::istream &in, std::string_view what) {
  std::string line;
  std::getline(in, line);
  if (in.bad()) return failf("reading {} from stdin failed", what);
  std::string value(text::trimSpace(line));
  if (value.empty()) return failf("no {} on stdin", what);
  return value;
}

} // namespace vantor::cli
