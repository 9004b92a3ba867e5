// The state file: the server version last seen for each server, so the update notice need not
// ask the server on every run. Advisory: read failures read as empty, write failures are silent.
#pragma once

#include "base/error.h"
#include "base/timefmt.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::cli {

struct ServerState {
  std::string version;
  std::optional<Timestamp> checkedAt;
};

using ServerStates = std::map<std::string, ServerState>;

// The key of a server in the file: its URL without user information, so that no password is
// stored there. Keys of older files that hold user information are read under this key.
std::string serverKey(std::string_view server);

// <user config dir>/vantor/state.json
Result<std::string> statePath();
ServerStates loadState();
void rememberServerVersion(const std::string &server, const std::string &version);

// The file's text (two-space indentation, no trailing newline) and its reading.
std::string encodeState(const ServerStates &servers);
ServerStates decodeState(const std::string &text);

} // namespace vantor::cli
