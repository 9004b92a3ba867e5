// Frame-level behaviour of the WebSocket client against a scripted peer written on the Python
// standard library (tests/websocket/ws_peer.py).
#include "client/client.h"
#include "client/tunnel.h"
#include "client/websocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It is passed on so that the peer
// inherits this process's environment.
extern char **environ;

namespace vantor::client {
namespace {

using namespace std::chrono_literals;

std::filesystem::path peerScript() {
  // The variable wins without a check that the file exists.
  if (const char *override = std::getenv("VANTOR_WS_PEER")) return override;
  // The first tests/websocket/ws_peer.py above the test executable (build/tests/unit/...).
  std::filesystem::path relative = std::filesystem::path("tests") / "websocket" / "ws_peer.py";
  // Climbs one directory at a time, so the build directory may sit at any depth below the source
  // tree. The loop stops before looking in the root directory itself.
  for (auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
       dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / relative)) return dir / relative;
  }
  // Last resort: a path relative to the current directory.
  return relative;
}

// Owns the Python peer as a child process for as long as the object lives. The constructor returns
// once the peer has announced its port, or has failed to; port() is then 0, which SetUp() checks.
class Peer {
public:
  Peer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is how the port number gets
    // back here.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = peerScript().string();
    const char *argv[] = {"/usr/bin/python3", script.c_str(), nullptr};
    posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end must be closed by now. Otherwise a child that exits without printing
    // would leave fgets waiting for an end of file that cannot come.
    FILE *out = ::fdopen(fds[0], "r");
    char line[128] = {};
    // Blocks until the peer prints its first line, so no test can dial before the port is known.
    if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
      // Skips the ten characters of the prefix: "listening 4711" gives 4711. Text that is not a
      // number gives 0, the value for "not started".
      port_ = std::atoi(line + std::string_view("listening ").size());
    }
    if (out != nullptr) std::fclose(out);
  }
  ~Peer() {
    // pid_ starts at -1, and kill(-1) would signal every process this user may signal, so the
    // check must stay. Waiting after the signal keeps the child from remaining as a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(std::string_view path) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class WebSocketTest : public ::testing::Test {
protected:
  // One peer serves the whole suite, so Python starts once and the peer can report in one
  // connection on what it saw in an earlier one.
  static void SetUpTestSuite() { peer_ = new Peer(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_GT(peer_->port(), 0) << "the peer did not start: " << peerScript();
  }

  // ASSERT macros need a void function, so a failed dial is only recorded here and a null
  // connection returned. Callers must check it before use.
  std::shared_ptr<WsConn> dial(std::string_view path) {
    WsDialOutcome dialed = wsDial(Context(), peer_->url(path), {});
    EXPECT_TRUE(dialed.conn) << (dialed.error ? dialed.error->message() : "");
    return dialed.conn;
  }

  static Peer *peer_;
};
Peer *WebSocketTest::peer_ = nullptr;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // The bytes repeat every 251, which shares no factor with the 4-byte mask or with power-of-two
  // buffers. Swapped or shifted blocks therefore show up as differences.
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(i % 251);
  return s;
}

TEST(WebSocketAccept, MatchesTheExampleOfTheProtocol) {
  EXPECT_EQ(wsAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketTest, FramesUseTheShortestLengthFormAndAFreshMaskEach) {
  // The count must match the five writes below, since the single reply describes all five frames.
  auto conn = dial("/inspect?count=5");
  ASSERT_TRUE(conn);
  const Context ctx;
  // The edges of the three length forms: 125 is the largest that fits the 7-bit field, 126 the
  // first to need 16 bits, and 65536 the first to need 64.
  for (std::size_t size : {125u, 126u, 65536u})
    ASSERT_TRUE(conn->Write(ctx, kWsBinary, pattern(size)));
  ASSERT_TRUE(conn->Write(ctx, kWsText, pattern(40)));
  ASSERT_TRUE(conn->Write(ctx, kWsText, pattern(40)));

  auto reply = conn->Read(ctx);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->type, kWsText);
  const auto seen = nlohmann::json::parse(reply->payload);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0]["head"], "82fd");                 // FIN|binary, mask bit + 125
  EXPECT_EQ(seen[1]["head"], "82fe007e");             // 126: 16-bit length
  EXPECT_EQ(seen[2]["head"], "82ff0000000000010000"); // 65536: 64-bit length
  EXPECT_EQ(seen[3]["head"], "81a8");                 // FIN|text, 40
  std::set<std::string> masks;
  for (const auto &frame : seen) {
    EXPECT_TRUE(frame["intact"].get<bool>()) << frame.dump();
    masks.insert(frame["mask"].get<std::string>());
  }
  EXPECT_EQ(masks.size(), 5u) << "every frame carries its own masking key";
  EXPECT_TRUE(conn->Close());
}

TEST_F(WebSocketTest, FragmentsAreJoinedAndAPingBetweenThemIsAnswered) {
  auto conn = dial("/fragments");
  ASSERT_TRUE(conn);
  // A single Read must return the joined text; a control frame between the fragments may neither
  // end the message nor add to it.
  auto message = conn->Read(Context());
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(message->type, kWsText);
  EXPECT_EQ(message->payload, "hello world");
}

TEST_F(WebSocketTest, CloseWithoutPayloadGives1005AndIsAnsweredWith1000) {
  auto conn = dial("/close-empty");
  ASSERT_TRUE(conn);
  auto message = conn->Read(Context());
  ASSERT_FALSE(message);
  const WsCloseError *closed = errors::as<WsCloseError>(message.error());
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->code, 1005);
  EXPECT_EQ(closed->reason, "");
  // The blank before the reason stays even when the reason is empty.
  EXPECT_EQ(message.error().message(), "websocket closed: 1005 ");
  // Later reads fail: the connection is closed on this side.
  EXPECT_FALSE(conn->Read(Context()));

  // The first connection is finished, so a second one fetches the peer's record of the close frame
  // it received. Opcode 8 is a close, and a client has to mask it like its other frames.
  auto reporter = dial("/report");
  ASSERT_TRUE(reporter);
  auto report = reporter->Read(Context());
  ASSERT_TRUE(report);
  const auto seen = nlohmann::json::parse(report->payload);
  EXPECT_EQ(seen["close"]["opcode"], 8);
  EXPECT_EQ(seen["close"]["masked"], true);
  EXPECT_EQ(seen["close"]["payload"], "03e8"); // 1000
  EXPECT_EQ(seen["eof"], true);
}

TEST_F(WebSocketTest, MessageLimitIsCountedOverFragments) {
  // 4194304 bytes is 4 MiB and still allowed; one byte more must fail. The limit applies to the
  // joined message, so splitting it into small fragments does not get past it.
  auto exact = dial("/large?size=4194304");
  ASSERT_TRUE(exact);
  auto message = exact->Read(Context());
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(message->payload.size(), 4194304u);
  EXPECT_EQ(message->payload, std::string(4194304, '\x07'));

  auto over = dial("/large?size=4194305");
  ASSERT_TRUE(over);
  auto refused = over->Read(Context());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "websocket: message too large");
}

TEST_F(WebSocketTest, HandshakeFailures) {
  struct Case {
    std::string path;
    std::string message;
    int status;
  };
  for (const Case &c :
       {Case{"/status200", "websocket handshake: HTTP 200", 200},
        Case{"/bad-accept", "websocket handshake: bad Sec-WebSocket-Accept", 101}}) {
    WsDialOutcome dialed = wsDial(Context(), peer_->url(c.path), {});
    EXPECT_FALSE(dialed.conn) << c.path;
    ASSERT_TRUE(dialed.error) << c.path;
    EXPECT_EQ(dialed.error->message(), c.message);
    // The HTTP response is handed over along with the error, even when the status was 101 and only
    // the accept value was wrong.
    ASSERT_TRUE(dialed.response) << c.path;
    EXPECT_EQ(dialed.response->status, c.status);
  }
}

TEST_F(WebSocketTest, RefusedSessionIsTheServersApiError) {
  // Captured by reference in the callback, so it is declared before the client and outlives it.
  std::string version;
  auto client =
      New(peer_->httpBase(), "tok", {OnServerVersion([&](const std::string &v) { version = v; })});
  ASSERT_TRUE(client);
  auto conn = (*client)->dialSession(Context(), "/refuse", {});
  ASSERT_FALSE(conn);
  const ApiError *api = asError(conn.error());
  ASSERT_NE(api, nullptr) << conn.error().message();
  EXPECT_EQ(api->statusCode, 403);
  EXPECT_EQ(api->message, "no access to pod p");
  EXPECT_EQ(api->code, "forbidden");
  EXPECT_EQ(api->requestId, "req-7");
  // The version callback must run for a refused handshake too, not only for a session that opens.
  EXPECT_EQ(version, "v9.9.9");
}

TEST(WebSocketUrl, SchemeAndSortedQuery) {
  auto client = New("https://api.example.com/base/", "");
  ASSERT_TRUE(client);
  // https becomes wss and http becomes ws. The base's trailing slash does not double the path's
  // leading one, and the repeated cmd values keep their order, since they form one command line.
  EXPECT_EQ(
      (*client)->wsURL("/v1/pods/p/exec", {{"tty", {"false"}}, {"cmd", {"sh", "-c", "echo hi"}}}),
      "wss://api.example.com/base/v1/pods/p/exec?cmd=sh&cmd=-c&cmd=echo+hi&tty=false");
  auto plain = New("http://127.0.0.1:8080", "");
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->wsURL("/v1/pods/p/tunnel", {{"port", {"22"}}}),
            "ws://127.0.0.1:8080/v1/pods/p/tunnel?port=22");
}

TEST_F(WebSocketTest, CancellingTheContextEndsABlockedRead) {
  auto conn = dial("/silent");
  ASSERT_TRUE(conn);
  const Context ctx = Context().withCancel();
  // The lambda holds a copy of the context, but both share one cancellation state, so cancelling
  // the copy ends the Read on ctx. The pause lets Read block first.
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto message = conn->Read(ctx);
  canceller.join();
  EXPECT_FALSE(message);
  // The peer stays silent, so only the cancellation can end the read this soon.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The connection is closed for good.
  EXPECT_FALSE(conn->Write(Context(), kWsText, "x"));
}

TEST_F(WebSocketTest, CloseIsBoundedWhenThePeerNeverReads) {
  auto conn = dial("/never-read");
  ASSERT_TRUE(conn);
  // Writes frames until the socket buffers are full and a write blocks, holding the frame lock.
  // Frames of 1 MiB mask quickly even in slow builds, so the writer is blocked well before
  // the close begins.
  Status written;
  std::thread writer([conn, &written] {
    const std::string frame(1 << 20, 'x');
    // Ends at the first failed write. The thread sets `written` without a lock, so it may be read
    // only after the join.
    while ((written = conn->Write(Context(), kWsBinary, frame))) {
    }
  });
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  // Must return although the writer still holds the frame lock. Ending the connection is also what
  // makes the blocked write fail; without that, the join below would hang.
  EXPECT_TRUE(conn->closeWith(1000));
  const auto took = std::chrono::steady_clock::now() - start;
  writer.join();
  EXPECT_FALSE(written) << "the blocked write cannot have gone through";
  // The lower bound shows that the close did wait for the writer, the upper one that it gave up
  // waiting.
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 6s);
  // Runs once: a second close neither waits nor fails.
  EXPECT_TRUE(conn->closeWith(1000));
}

TEST_F(WebSocketTest, TunnelHandsOutALargeMessageOverSeveralReadsThenItsEnd) {
  struct Case {
    int code;
    bool endOfData;
  };
  // The close code decides how the stream ends: 1000 is a normal end, reported as a count of 0,
  // while 1011 must reach the reader as an error so that cut-off data is not taken for complete.
  for (const Case &c : {Case{1000, true}, Case{1011, false}}) {
    auto conn = dial("/tunnel-end?code=" + std::to_string(c.code));
    ASSERT_TRUE(conn);
    Tunnel tunnel(conn);
    std::string received;
    std::vector<std::size_t> counts;
    std::string buffer(32 * 1024, '\0');
    Result<std::size_t> n;
    // Stops on an error as well as on a count of 0. `n` lives outside the loop so that the checks
    // below can tell the two apart.
    while ((n = tunnel.Read(buffer.data(), buffer.size())) && *n > 0) {
      counts.push_back(*n);
      received.append(buffer.data(), *n);
    }
    // One message of 100000 bytes through a 32768-byte buffer takes three full reads (98304 bytes)
    // and a last one of 1696. The rest of a message must be kept between reads, and all of it
    // delivered before the close is reported.
    EXPECT_EQ(counts, (std::vector<std::size_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(received, pattern(100000));
    if (c.endOfData) {
      EXPECT_TRUE(n) << n.error().message();
    } else {
      ASSERT_FALSE(n);
      const WsCloseError *closed = errors::as<WsCloseError>(n.error());
      ASSERT_NE(closed, nullptr) << n.error().message();
      EXPECT_EQ(closed->code, 1011);
      EXPECT_EQ(n.error().message(), "websocket closed: 1011 bye");
    }
  }
}

} // namespace
} // namespace vantor::client
