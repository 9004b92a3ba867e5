// Tunnel sessions: a byte pipe to one TCP port of a pod over a WebSocket (Client::TunnelPod).
// One reader and one writer may work at once; Close from a third thread stops both.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vantor::client {

class WsConn;

class Tunnel {
public:
  explicit Tunnel(std::shared_ptr<WsConn> conn);

  // Copies up to `n` received bytes into `buf`; 0 at the end of data (the server closed the
  // session with code 1000 or the stream ended). A large message comes out over several reads.
  Result<std::size_t> Read(char *buf, std::size_t n);
  // Sends `data` as one message; the count is all of it on success, 0 on failure.
  Result<std::size_t> Write(std::string_view data);
  // Tells the server nothing more will be sent; reading goes on.
  Status CloseWrite();
  // Ends the session (close code 1000).
  Status Close();

private:
  std::shared_ptr<WsConn> conn_;
  std::mutex rmu_;
  std::string rest_; // unread part of the last data message
  std::size_t restPos_ = 0;
  bool ended_ = false; // the end of data was reported; later reads report it again
  std::mutex wmu_;
};

} // namespace vantor::client
