// Frames a WebSocket peer sends: each input is the byte stream that follows the handshake.
// A loopback peer accepts each connection, sends nothing and swallows what the client writes
// (pongs, the close reply), so every read past the input meets the end of the stream.
#include "base/context.h"
#include "client/websocket.h"
#include "http/raw_stream.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Drains one accepted connection until the client hangs up.
void swallow(int fd) {
  shutdown(fd, SHUT_WR);
  char sink[4096];
  while (read(fd, sink, sizeof sink) > 0) {
  }
  close(fd);
}

// The URL of a loopback peer that lives as long as the process.
const std::string &peerUrl() {
  static const std::string url = [] {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      std::abort();
    }
    std::thread([listener] {
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0) std::thread(swallow, fd).detach();
      }
    }).detach();
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  }();
  return url;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const vantor::Context ctx;
  auto stream = vantor::http::RawStream::open(ctx, peerUrl());
  if (!stream) std::abort();
  vantor::client::WsConn conn(std::move(*stream),
                              std::string(reinterpret_cast<const char *>(data), size));
  // A small limit keeps large declared lengths cheap while still crossing it.
  conn.setReadLimit(1 << 16);
  for (int messages = 0; messages < 256; ++messages) {
    auto message = conn.Read(ctx);
    if (!message) break;
    if (message->payload.size() > (1u << 16)) std::abort();
  }
  return 0;
}
