// A loopback HTTP/1.1 server for unit tests: listens on 127.0.0.1 on a free port, records
// every request and answers with a scripted sequence of replies (then with a fallback reply).
// Connections are kept alive; each is served by its own thread.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantor::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct RecordedRequest {
  std::string method;
  std::string target; // path and query as sent
  HeaderList headers{};
  std::string body{};
  int connection = 0; // which accepted connection carried it (1, 2, ...)
  std::chrono::steady_clock::time_point receivedAt;

  bool hasHeader(std::string_view name) const { return header(name).has_value(); }
  // Names compare without case, as HTTP header names do; with duplicates the first one sent wins.
  // The value comes back as a copy.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto &[key, value] : headers) {
      if (lowerAscii(key) == lowerAscii(name)) return value;
    }
    return std::nullopt;
  }
};

struct Reply {
  int status = 200;
  HeaderList headers{};
  std::string body{};
  // Wait this long before answering.
  std::chrono::milliseconds delay{0};
  // Send the header block and `body` as a first chunk, then keep the body open until the
  // server stops (a followed stream that has nothing more to say).
  bool holdOpen = false;
};

// One acceptor thread adds a worker per connection, and the mutex guards what they share with the
// test thread: script, fallback, recorded requests, connection list and stop flag. All connections
// draw on the same script, so with parallel clients the next reply goes to whichever request is
// recorded next. Destruction stops and joins the threads.
class TestHttpServer {
public:
  TestHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the listener and port are set, so the thread does not run on a half-built
    // server.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~TestHttpServer() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock that acceptLoop takes after accept: a new connection is either already
      // in the list and shut down here, or meets the flag and is closed at once.
      stopping_ = true;
      for (int fd : connections_)
        ::shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor goes first, as it alone appends to workers_ and connections_; after this join
    // both lists can be walked without the lock. Descriptors are closed only after the workers
    // that use them have ended.
    acceptor_.join();
    for (auto &t : workers_)
      t.join();
    for (int fd : connections_)
      ::close(fd);
    ::close(listener_);
  }

  // The threads capture this, so the object must stay at one address.
  TestHttpServer(const TestHttpServer &) = delete;
  TestHttpServer &operator=(const TestHttpServer &) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void enqueue(Reply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
  }
  void enqueue(std::initializer_list<Reply> replies) {
    for (const auto &r : replies)
      enqueue(r);
  }
  // The answer once the script is used up (initially 404 "no scripted reply").
  void setFallback(Reply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
  }

  // Returns a copy, so a test can read it while workers go on recording.
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

private:
  void acceptLoop() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      std::lock_guard lock(mutex_);
      if (fd < 0 || stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      connections_.push_back(fd);
      int id = static_cast<int>(connections_.size());
      workers_.emplace_back([this, fd, id] { serve(fd, id); });
    }
  }

  void serve(int fd, int connection) {
    // Holds bytes read past the end of one request, so that they open the next one on the same
    // connection.
    std::string pending;
    while (auto request = readRequest(fd, pending)) {
      request->connection = connection;
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the delay and the answer, so a test can see a request whose reply is
        // still pending. The same lock covers picking the reply, which keeps requests_ and the
        // script in step.
        requests_.push_back(*request);
        if (script_.empty()) {
          reply = fallback_;
        } else {
          reply = std::move(script_.front());
          script_.pop_front();
        }
      }
      if (reply.delay.count() > 0 && waitForStop(reply.delay)) break;
      if (!answer(fd, *request, reply)) break;
      if (reply.holdOpen) {
        // The destructor wakes this early; otherwise the stream ends after an hour.
        waitForStop(std::chrono::hours(1));
        break;
      }
    }
    // Closed only by the destructor, so that it never shuts down a reused descriptor.
    ::shutdown(fd, SHUT_RDWR);
  }

  // Waits `duration`; true when the server is stopping.
  bool waitForStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The predicate filters out spurious wake-ups and returns at once if the stop came before the
    // wait.
    return wake_.wait_for(lock, duration, [this] { return stopping_; });
  }

  static std::optional<RecordedRequest> readRequest(int fd, std::string &pending) {
    std::size_t headerEnd;
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!receive(fd, pending)) return std::nullopt;
    }
    RecordedRequest request;
    // Stamped when the header block is complete, before the rest of the body is read.
    request.receivedAt = std::chrono::steady_clock::now();
    std::string_view head(pending.data(), headerEnd);
    // A head without header lines has no line break left, as the closing blank line is cut off;
    // npos then makes the request line the whole head and skips the loop.
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.find(' ', sp1 + 1);
    request.method = std::string(requestLine.substr(0, sp1));
    // For "GET /a HTTP/1.1", sp1 is 3 and sp2 is 6, so the target is the 2 characters from index
    // 4.
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    std::size_t contentLength = 0;
    while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
      std::size_t start = lineEnd + 2;
      // This is npos on the last header; substr clamps the length to the end of the head, and the
      // loop stops after this line.
      lineEnd = head.find("\r\n", start);
      std::string_view line = head.substr(start, lineEnd - start);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
      if (lowerAscii(name) == "content-length") contentLength = std::stoul(std::string(value));
      // Chunked request bodies are not understood; the connection is dropped.
      if (lowerAscii(name) == "transfer-encoding") return std::nullopt;
      request.headers.emplace_back(std::move(name), std::string(value));
    }
    pending.erase(0, headerEnd + 4);
    while (pending.size() < contentLength) {
      if (!receive(fd, pending)) return std::nullopt;
    }
    request.body = pending.substr(0, contentLength);
    pending.erase(0, contentLength);
    return request;
  }

  static bool receive(int fd, std::string &into) {
    char buf[16384];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  static bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error instead of a SIGPIPE, which would end the test process.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  static bool answer(int fd, const RecordedRequest &request, const Reply &reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    for (const auto &[name, value] : reply.headers)
      head += name + ": " + value + "\r\n";
    // HTTP gives these replies no body; bytes sent anyway would be read as the start of the next
    // reply on a kept-alive connection.
    const bool bodyless = request.method == "HEAD" || reply.status == 204 || reply.status == 304;
    if (reply.holdOpen) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      // An empty chunk would have size 0, which ends a chunked body. For "hello" the chunk is 5,
      // CRLF, hello, CRLF, and no closing chunk follows.
      if (!reply.body.empty()) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", reply.body.size());
        head += size + reply.body + "\r\n";
      }
      return sendAll(fd, head);
    }
    if (!bodyless) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "\r\n";
    // One write, so that delayed acknowledgements never hold back the body.
    if (!bodyless) head += reply.body;
    return sendAll(fd, head);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<int> connections_;
  std::deque<Reply> script_;
  Reply fallback_{404, {}, "no scripted reply", std::chrono::milliseconds(0), false};
  std::vector<RecordedRequest> requests_;
};

} // namespace vantor::testing
