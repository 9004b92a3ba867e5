/*
 * Keeps a small JSON record of the version last seen on each server. Remembering a version loads
 * the record, changes one entry and writes all of it back, so the other servers' entries survive.
 * Loading turns a missing, unreadable or malformed file into an empty map.
 */
#include "cli/kit/state.h"

#include "apitypes/json_codec.h"
#include "base/files.h"
#include "base/json_depth.h"
#include "base/jsontext.h"
#include "http/url.h"

#include <nlohmann/json.hpp>

namespace vantor::cli {

Result<std::string> statePath() {
  VANTOR_TRY_ASSIGN(std::string dir, files::userConfigDir());
  return dir + "/vantor/state.json";
}

std::string serverKey(std::string_view server) {
  return http::withoutUserinfo(server);
}

namespace {

// Files written before keys lost their user information may name one server twice; the later
// check wins.
void keepNewer(ServerStates &servers, const std::string &key, ServerState state) {
  auto [entry, added] = servers.try_emplace(key, state);
  if (added) return;
  const auto checkedAt = [](const ServerState &s) {
    return s.checkedAt.value_or(Timestamp{}).time;
  };
  // An undated check counts as the default Timestamp, and on equal times the entry read first
  // stays.
  if (checkedAt(state) > checkedAt(entry->second)) entry->second = std::move(state);
}

} // namespace

ServerStates decodeState(const std::string &text) {
  ServerStates servers;
  if (!checkJsonDepth(text)) return servers;
  // With exceptions off, malformed text yields a discarded value, which fails the object test
  // below.
  auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return servers;
  auto found = document.find("servers");
  if (found == document.end() || !found->is_object()) return servers;
  for (const auto &[server, entry] : found->items()) {
    // One entry that is no object discards those already read too, while a field of the wrong type
    // is just left unset.
    if (!entry.is_object()) return {};
    ServerState state;
    if (auto v = entry.find("version"); v != entry.end() && v->is_string()) state.version = *v;
    if (auto c = entry.find("checkedAt"); c != entry.end() && c->is_string()) {
      if (auto t = parseRFC3339(c->get<std::string>())) state.checkedAt = *t;
    }
    keepNewer(servers, serverKey(server), std::move(state));
  }
  return servers;
}

std::string encodeState(const ServerStates &servers) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  if (!servers.empty()) {
    auto &out = document["servers"] = nlohmann::ordered_json::object();
    for (const auto &[server, state] : servers) {
      out[server] = {
          {"version", state.version},
          {"checkedAt", apitypes::detail::formatTime(state.checkedAt.value_or(Timestamp{}))}};
    }
  }
  // The replace handler swaps invalid UTF-8 for a replacement character; the default one would
  // throw.
  return htmlSafeJSON(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

ServerStates loadState() {
  auto path = statePath();
  if (!path) return {};
  auto text = files::readFileIfExists(*path);
  // The first test catches a read failure, the second a file that does not exist.
  if (!text || !*text) return {};
  return decodeState(**text);
}

void rememberServerVersion(const std::string &server, const std::string &version) {
  if (server.empty() || version.empty()) return;
  auto path = statePath();
  if (!path) return;
  ServerStates servers = loadState();
  servers[serverKey(server)] = ServerState{version, nowLocal()};
  // The parent directory is made first, open to its owner only.
  if (!files::makeDirs(path->substr(0, path->rfind('/')), 0700)) return;
  (void)files::writeFilePrivate(*path, encodeState(servers), 0600);
}

} // namespace vantor::cli
