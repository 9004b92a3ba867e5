// The configuration file: named contexts (server URL and token) and log preferences.
#pragma once

#include "base/error.h"

#include <map>
#include <string>

namespace vantor::cli {

struct ContextEntry {
  std::string server;
  std::string token;
  // A PEM file of certificate authorities this server's certificate is checked against
  // (`certificate-authority`), for private platforms and company proxies.
  std::string certificateAuthority;
};

struct Config {
  std::string currentContext;
  std::map<std::string, ContextEntry> contexts; // sorted by name, as written
  std::string logTimeFormat;
};

// <user config dir>/vantor/config.yaml
Result<std::string> configPath();
// A missing file is an empty configuration; a malformed one is "parsing %s: %w". A file that
// others may access draws a one-line warning on standard error (once per process).
Result<Config> loadConfig();
// True when group or others have any access to a file of this mode: it holds tokens.
bool exposesTokens(unsigned mode);
// "<path> has mode 0644: other users can read the tokens in it"
std::string exposedModeProblem(const std::string &path, unsigned mode);
// Writes the whole file (directory 0700, file 0600).
Status saveConfig(const Config &config);
// The file's text: keys in table order, contexts sorted, nested levels indented by four.
std::string encodeConfig(const Config &config);
// Parses the file's text; the error is the parser's reason.
Result<Config> decodeConfig(const std::string &text);

// Sets the named context to server (one trailing slash removed) and token, makes it current,
// and keeps everything else.
void addContext(Config &config, const std::string &name, const std::string &server,
                const std::string &token);

// "context %q not found in config", with a hint naming the contexts the file has.
Error unknownContextError(const Config &config, const std::string &name);

// The entry of context `name`, or unknownContextError.
Result<ContextEntry *> findContext(Config &config, const std::string &name);

} // namespace vantor::cli
