/*
 * Reads and writes the YAML configuration file and edits the contexts held in it. Loading finds
 * the path, reads the text, warns about loose permissions and decodes it; saving encodes the whole
 * Config and replaces the file's text. addContext and findContext change or expose the Config in
 * memory, so a caller must still call saveConfig to keep a change. The decoder and the encoder
 * each name the known keys, so the two must be changed together.
 */
#include "cli/kit/config.h"

#include "base/error_hint.h"
#include "base/files.h"
#include "base/text.h"
#include "base/yaml_text.h"

#include <fmt/ostream.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <iostream>
#include <sys/stat.h>

namespace vantor::cli {

namespace {

// yaml-cpp marks are 0-based; people count lines from 1.
std::string atLine(const YAML::Node &node) {
  return fmt::format("yaml: line {}: ", node.Mark().line + 1);
}

Result<std::string> stringValue(const YAML::Node &node, std::string_view key) {
  // A key with nothing after it, such as "token:", reads as an empty string, the same as a missing
  // key. A list or mapping is an error that names its line.
  if (node.IsNull()) return std::string();
  if (!node.IsScalar()) return failf("{}cannot read {} as a string", atLine(node), key);
  return node.Scalar();
}

Result<ContextEntry> decodeContext(const YAML::Node &node, const std::string &name) {
  ContextEntry entry;
  // A context name with nothing under it is valid and gives an entry with empty fields.
  if (node.IsNull()) return entry;
  if (!node.IsMap()) return failf("{}context {} is not a mapping", atLine(node), name);
  // Unknown keys are passed over without an error. A new key needs a branch here and a line in
  // encodeConfig, or the next save drops it.
  for (const auto &member : node) {
    const std::string key = member.first.Scalar();
    if (key == "server") {
      VANTOR_TRY_ASSIGN(entry.server, stringValue(member.second, "server"));
    } else if (key == "token") {
      VANTOR_TRY_ASSIGN(entry.token, stringValue(member.second, "token"));
    } else if (key == "certificate-authority") {
      VANTOR_TRY_ASSIGN(entry.certificateAuthority,
                        stringValue(member.second, "certificate-authority"));
    }
  }
  return entry;
}

Result<Config> decodeDocument(const YAML::Node &root) {
  Config config;
  // An empty file or one with comments alone has no root value and counts as an empty
  // configuration.
  if (!root || root.IsNull()) return config;
  if (!root.IsMap()) return failf("{}the file is not a mapping", atLine(root));
  for (const auto &member : root) {
    const std::string key = member.first.Scalar();
    const YAML::Node &value = member.second;
    if (key == "currentContext") {
      VANTOR_TRY_ASSIGN(config.currentContext, stringValue(value, key));
    } else if (key == "logTimeFormat") {
      VANTOR_TRY_ASSIGN(config.logTimeFormat, stringValue(value, key));
    } else if (key == "contexts") {
      if (value.IsNull()) continue;
      if (!value.IsMap()) return failf("{}contexts is not a mapping", atLine(value));
      for (const auto &context : value) {
        const std::string name = context.first.Scalar();
        VANTOR_TRY_ASSIGN(config.contexts[name], decodeContext(context.second, name));
      }
    }
  }
  return config;
}

} // namespace

Result<Config> decodeConfig(const std::string &text) {
  // yaml-cpp reports syntax errors by throwing. The try turns them into a Result here, and it
  // covers the walk through the nodes as well as the parse.
  try {
    return decodeDocument(YAML::Load(text));
  } catch (const YAML::Exception &e) {
    return failf("yaml: line {}: {}", e.mark.line + 1, e.msg);
  }
}

std::string encodeConfig(const Config &config) {
  std::string out;
  if (!config.currentContext.empty())
    out += "currentContext: " + yaml::scalar(config.currentContext) + "\n";
  if (!config.contexts.empty()) {
    out += "contexts:\n";
    for (const auto &[name, context] : config.contexts) {
      out += "    " + yaml::scalar(name) + ":\n";
      // Written even when empty, so each context name has a nested mapping under it; the token and
      // the authority are left out when empty.
      out += "        server: " + yaml::scalar(context.server) + "\n";
      if (!context.token.empty()) out += "        token: " + yaml::scalar(context.token) + "\n";
      if (!context.certificateAuthority.empty()) {
        out +=
            "        certificate-authority: " + yaml::scalar(context.certificateAuthority) + "\n";
      }
    }
  }
  if (!config.logTimeFormat.empty())
    out += "logTimeFormat: " + yaml::scalar(config.logTimeFormat) + "\n";
  // An empty mapping, which decodeConfig reads back as a default Config.
  if (out.empty()) out = "{}\n";
  return out;
}

Result<std::string> configPath() {
  VANTOR_TRY_ASSIGN(std::string dir, files::userConfigDir());
  return dir + "/vantor/config.yaml";
}

bool exposesTokens(unsigned mode) {
  // The mask covers the group and other bits: 0600 & 077 is 0, while 0640 & 077 is 040 and counts
  // as exposed.
  return (mode & 077) != 0;
}

std::string exposedModeProblem(const std::string &path, unsigned mode) {
  // stat's mode also holds the file type, which the mask removes: 0100644 prints as 0644.
  return fmt::format("{} has mode {:04o}: other users can read the tokens in it", path,
                     mode & 07777);
}

namespace {

// Like ssh with a key file, the file is still used; the warning comes once per process however
// often the file is read.
void warnWhenExposed(const std::string &path) {
  static std::atomic_flag warned;
  struct stat info {};
  // Exposure is tested before the flag is set, so a call that finds nothing to report doesn't use
  // up the one warning. A failing stat is passed over, since the warning is a side matter to the
  // load.
  if (::stat(path.c_str(), &info) != 0 || !exposesTokens(info.st_mode)) return;
  if (warned.test_and_set()) return;
  fmt::print(std::cerr, "vantor: warning: {} - run 'chmod 600 {}'\n",
             exposedModeProblem(path, info.st_mode), path);
  std::cerr.flush();
}

} // namespace

Result<Config> loadConfig() {
  VANTOR_TRY_ASSIGN(std::string path, configPath());
  VANTOR_TRY_ASSIGN(std::optional<std::string> text, files::readFileIfExists(path));
  if (!text) return Config{};
  // Comes before decoding, so a malformed file still draws the warning.
  warnWhenExposed(path);
  auto config = decodeConfig(*text);
  if (!config) {
    // The new message names the path, and wrapping keeps the parser's error as the cause.
    return fail(
        Error::wrap(fmt::format("parsing {}: {}", path, config.error().message()), config.error()));
  }
  return config;
}

Status saveConfig(const Config &config) {
  VANTOR_TRY_ASSIGN(std::string path, configPath());
  // Cuts the file name off the path, since the directory must exist before the file can be
  // written.
  VANTOR_TRY(files::makeDirs(path.substr(0, path.rfind('/')), 0700));
  return files::writeFilePrivate(path, encodeConfig(config), 0600);
}

void addContext(Config &config, const std::string &name, const std::string &server,
                const std::string &token) {
  std::string trimmed = server;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  // Saving a context again keeps what else it holds (its certificate authority).
  ContextEntry &entry = config.contexts[name];
  entry.server = trimmed;
  entry.token = token;
  config.currentContext = name;
}

Error unknownContextError(const Config &config, const std::string &name) {
  std::vector<std::string> names;
  for (const auto &[known, entry] : config.contexts)
    names.push_back(known);
  const Error error(fmt::format("context {} not found in config", text::quote(name)));
  if (names.empty()) return withHint(error, "there are no contexts yet - vantor login makes one");
  return withHint(error, "the contexts are: " + text::join(names, ", "));
}

Result<ContextEntry *> findContext(Config &config, const std::string &name) {
  const auto found = config.contexts.find(name);
  if (found == config.contexts.end()) return fail(unknownContextError(config, name));
  // Points into the map inside `config`, so edits through it change that Config. It stays valid
  // while other contexts are added, until this entry is erased or `config` is gone.
  return &found->second;
}

} // namespace vantor::cli
