/*
 * Carries bytes between a caller and a pod port over a WebSocket session. TunnelPod dials the
 * session and hands the connection to a Tunnel, where text messages carry JSON control notes and
 * the others carry data. Read keeps the current message in rest_ and fetches another once that is
 * used up. Reads and writes hold separate locks, so one can wait without stopping the other.
 */
#include "client/tunnel.h"

#include "base/json_depth.h"
#include "client/client.h"
#include "client/url_encoding.h"
#include "client/websocket.h"
#include "http/raw_stream.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace vantor::client {

namespace {

// Reads and writes of a tunnel are not bound to a context: only Close interrupts them.
const Context &unbound() {
  static const Context background;
  return background;
}

bool isEndOfData(const Error &error) {
  // Code 1000 is the WebSocket normal closure; a close with another code is passed on as an error.
  if (const WsCloseError *closed = errors::as<WsCloseError>(error)) return closed->code == 1000;
  return errors::is(error, http::endOfStreamError());
}

} // namespace

Tunnel::Tunnel(std::shared_ptr<WsConn> conn) : conn_(std::move(conn)) {}

Result<std::size_t> Tunnel::Read(char *buf, std::size_t n) {
  std::lock_guard guard(rmu_);
  // A loop, since control messages and empty data messages leave nothing to copy.
  while (restPos_ >= rest_.size()) {
    if (ended_) return 0;
    auto message = conn_->Read(unbound());
    if (!message) {
      if (isEndOfData(message.error())) {
        ended_ = true;
        return 0;
      }
      return fail(message.error());
    }
    if (message->type == kWsText) {
      // The depth is checked before parsing, so text nested too deeply is skipped unparsed.
      if (!checkJsonDepth(message->payload)) continue; // not a control message we know
      // With exceptions off, broken JSON gives a discarded value, which is not an object and so is
      // skipped.
      const auto doc = nlohmann::json::parse(message->payload, nullptr, false);
      if (doc.is_object()) {
        if (auto error = doc.find("error"); error != doc.end() && error->is_string() &&
                                            !error->get_ref<const std::string &>().empty()) {
          return failf("tunnel: {}", error->get_ref<const std::string &>());
        }
      }
      continue;
    }
    rest_ = std::move(message->payload);
    restPos_ = 0;
  }
  // A 10-byte message read with n = 4 comes out as 4, 4 and 2 bytes.
  const std::size_t take = std::min(n, rest_.size() - restPos_);
  std::memcpy(buf, rest_.data() + restPos_, take);
  restPos_ += take;
  return take;
}

Result<std::size_t> Tunnel::Write(std::string_view data) {
  std::lock_guard guard(wmu_);
  VANTOR_TRY(conn_->Write(unbound(), kWsBinary, data));
  return data.size();
}

Status Tunnel::CloseWrite() {
  std::lock_guard guard(wmu_);
  return conn_->Write(unbound(), kWsText, R"({"eof":true})");
}

Status Tunnel::Close() {
  // Takes neither lock: a Read waiting for a message holds rmu_, and Close must be able to
  // interrupt it.
  return conn_->closeWith(1000);
}

Result<std::shared_ptr<Tunnel>> Client::TunnelPod(const Context &ctx, std::string_view pod,
                                                  int port) const {
  QueryValues query;
  query["port"] = {std::to_string(port)};
  VANTOR_TRY_ASSIGN(std::shared_ptr<WsConn> conn,
                    dialSession(ctx, itemPath("/v1/pods", pod) + "/tunnel", query));
  return std::make_shared<Tunnel>(std::move(conn));
}

} // namespace vantor::client
