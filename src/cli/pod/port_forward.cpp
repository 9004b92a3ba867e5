#include "cli/pod/port_forward.h"

#include "base/text.h"
#include "cli/kit/std_streams.h"
#include "client/tunnel.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <stop_token>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantor::cli {

namespace {

// Each connection allocates two of these, one per direction, so an open connection costs 512 KiB
// of buffers.
constexpr std::size_t kCopyBuffer = 256 * 1024;
constexpr auto kWaitSlice = std::chrono::hours(1);

// A decimal port number within [lo, 65535].
std::optional<int> parsePort(std::string_view text, int lo) {
  // At most five digits keeps `value` at or below 99999, so the sum below can't overflow an int.
  // "65536" passes this check and fails the range check at the end; "00080" is accepted as 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > 65535) return std::nullopt;
  return value;
}

// Writes from several connection tasks share the error stream line by line.
class Notices {
public:
  // Keeps only a reference, so the stream must outlive this object and the threads that write
  // through it.
  explicit Notices(std::ostream &err) : err_(err) {}
  void write(const std::string &line) {
    std::lock_guard guard(mu_);
    (void)writeAll(err_, line);
  }

private:
  std::ostream &err_;
  std::mutex mu_;
};

// Plain data without a destructor: copies share the same descriptor, and stopAll closes it once.
// listenLoopback leaves remotePort at 0 for the caller to fill in.
struct Listener {
  int fd = -1;
  int port = 0;
  int remotePort = 0;
};

Result<Listener> listenLoopback(int port) {
  const std::string where = fmt::format("listen tcp 127.0.0.1:{}", port);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failf("{}: socket: {}", where, std::strerror(errno));
  // SO_REUSEADDR lets the port be bound again while connections of an earlier run are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return failf("{}: bind: {}", where, std::strerror(error));
  }
  // Reads the bound address back, since for port 0 the system has picked the number: ":80" asks
  // for 0, and the port reported to the user comes from here.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  return Listener{fd, ntohs(address.sin_port), 0};
}

// send() may take only part of the data, so the loop moves on by what was taken: of 262144 bytes
// with 100000 sent, 162144 remain. MSG_NOSIGNAL turns a write to a closed peer into an error
// return instead of a SIGPIPE that would end the process.
Status sendAll(int fd, const char *data, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return failf("write: {}", std::strerror(errno));
    }
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return {};
}

// Read by all connection threads at once and not changed after it is built. `notices` is borrowed,
// not owned.
struct Forward {
  client::ClientPtr client;
  std::string pod;
  Context ctx;
  Notices *notices;
};

// Closes the tunnel and the local connection once the context is cancelled, unless the
// connection finished first.
class CancelWatcher {
public:
  // If the context is already cancelled, the stop callback runs inside this constructor. That
  // works because `wake_` is declared after the mutex, the condition variable and the flags, and
  // the thread then finds `ended_` already set.
  CancelWatcher(const Context &ctx, std::function<void()> onCancel)
      : onCancel_(std::move(onCancel)), wake_(ctx.stopToken(), [this] { signal(true); }),
        thread_([this] { wait(); }) {}
  ~CancelWatcher() {
    signal(false);
    thread_.join();
  }

private:
  void signal(bool cancelled) {
    std::lock_guard guard(mu_);
    // The first signal wins: a cancellation after the connection has ended does nothing, and the
    // destructor can't take back a cancellation already noted.
    if (ended_) return;
    ended_ = true;
    cancelled_ = cancelled;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ended_; });
    if (cancelled_) {
      // The callback runs on this thread and without the lock, so whoever cancels the context only
      // sets a flag and doesn't wait for the tunnel to close.
      lock.unlock();
      onCancel_();
    }
  }

  std::function<void()> onCancel_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ended_ = false;
  bool cancelled_ = false;
  std::stop_callback<std::function<void()>> wake_;
  std::thread thread_;
};

// Takes over `fd` and closes it on both ways out.
void carryConnection(const Forward &forward, int remotePort, int fd) {
  auto tunnel = forward.client->TunnelPod(forward.ctx, forward.pod, remotePort);
  if (!tunnel) {
    forward.notices->write(
        fmt::format("tunnel to {}:{}: {}\n", forward.pod, remotePort, tunnel.error()));
    ::close(fd);
    return;
  }
  std::shared_ptr<client::Tunnel> pipe = *tunnel;
  {
    CancelWatcher watcher(forward.ctx, [pipe, fd] {
      (void)pipe->Close();
      ::shutdown(fd, SHUT_RDWR);
    });
    // Upward direction, local client to pod. When the client stops sending, recv returns 0 and
    // CloseWrite ends just this half, so the pod's remaining answer still comes down through the
    // loop below.
    std::thread uplink([pipe, fd] {
      std::vector<char> buffer(kCopyBuffer);
      for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!pipe->Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return;
      }
      (void)pipe->CloseWrite();
    });
    std::vector<char> buffer(kCopyBuffer);
    // Downward direction, on the connection's own thread. Its end finishes the whole connection:
    // the shutdown after it wakes an uplink still blocked in recv, which the join relies on. The
    // block then ends the watcher before `fd` is closed, so the watcher can't shut down a
    // descriptor number that has been reused.
    for (;;) {
      auto n = pipe->Read(buffer.data(), buffer.size());
      if (!n || *n == 0) break;
      if (!sendAll(fd, buffer.data(), *n)) break;
    }
    (void)pipe->Close();
    ::shutdown(fd, SHUT_RDWR);
    uplink.join();
  }
  ::close(fd);
}

// Accepts until the listener is shut down; every connection gets its own task, and all of
// them have ended when this returns.
void serveForward(const Forward &forward, const Listener &listener) {
  struct Task {
    std::thread thread;
    // Tells reap that the thread is at its end, which std::thread can't report; joining without it
    // could block accepting behind a long connection.
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::list<Task> tasks;
  // Joins the tasks whose connection has ended, so a long session does not pile them up.
  auto reap = [&tasks] {
    for (auto it = tasks.begin(); it != tasks.end();) {
      if (!it->finished->load()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = tasks.erase(it);
    }
  };
  for (;;) {
    const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal or a client that gave up before being accepted doesn't stop the listener. The
      // shutdown in stopAll makes accept4 fail with another error, which ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Runs only when a connection arrives, so finished tasks stay in the list until the next
    // accept or the final join.
    reap();
    // Sends small writes at once instead of collecting them, which matters for interactive
    // traffic.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread task([&forward, port = listener.remotePort, fd, finished] {
      carryConnection(forward, port, fd);
      finished->store(true);
    });
    tasks.push_back(Task{std::move(task), std::move(finished)});
  }
  for (Task &task : tasks)
    task.thread.join();
}

} // namespace

Result<PortPair> parsePortPair(std::string_view spec) {
  // Splits at the first colon, so "8080:80:90" leaves "80:90" as the remote text and is refused.
  // "80:" fails too, because its remote part is empty.
  const auto colon = spec.find(':');
  const std::string_view remoteText =
      colon == std::string_view::npos ? spec : spec.substr(colon + 1);
  const auto remote = parsePort(remoteText, 1);
  if (!remote) return failf("{}: remote port must be 1-65535", text::quote(spec));
  if (colon == std::string_view::npos) return PortPair{*remote, *remote};
  if (colon == 0) return PortPair{0, *remote};
  const auto local = parsePort(spec.substr(0, colon), 0);
  if (!local) return failf("{}: local port must be 0-65535", text::quote(spec));
  return PortPair{*local, *remote};
}

std::unique_ptr<cmdline::Command> newPodPortForwardCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "port-forward POD [LOCAL:]REMOTE [...]";
  command->shortHelp = "Forward local ports (127.0.0.1 only) to ports of your container";
  command->example = "  vantor pod port-forward POD 8888:8888     # Jupyter on localhost:8888\n"
                     "  vantor pod port-forward POD 6006 8080:80";
  command->validateArgs = cmdline::args::atLeast(2);
  command->run = [&options](cmdline::CommandRun &run) -> Status {
    VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
    // The run's context already ends on SIGINT and SIGTERM.
    Notices notices(run.err);
    const Forward forward{client, run.args[0], cmdContext(run), &notices};

    std::vector<Listener> listeners;
    std::vector<std::thread> serving;
    // The order matters: shutdown wakes the threads blocked in accept4, the joins wait until they
    // are gone, and only then are the descriptors closed, so none is reused under a running
    // thread.
    auto stopAll = [&] {
      for (const Listener &listener : listeners)
        ::shutdown(listener.fd, SHUT_RDWR);
      for (std::thread &task : serving)
        task.join();
      for (const Listener &listener : listeners)
        ::close(listener.fd);
    };
    for (std::size_t i = 1; i < run.args.size(); ++i) {
      auto pair = parsePortPair(run.args[i]);
      // A bad pair is turned into a failed Listener, so parse and bind errors share the cleanup
      // below.
      auto listener = pair ? listenLoopback(pair->local) : Result<Listener>(fail(pair.error()));
      if (!listener) {
        stopAll();
        return fail(listener.error());
      }
      listener->remotePort = pair->remote;
      listeners.push_back(*listener);
      notices.write(fmt::format("forwarding 127.0.0.1:{} -> {}:{}\n", listener->port, forward.pod,
                                pair->remote));
      // The thread gets its own copy of the listener, because a later push_back may move the
      // vector's elements. `forward` stays in place and is passed by reference.
      serving.emplace_back(serveForward, std::cref(forward), listeners.back());
    }
    // The body is empty because the other threads do the work; the loop ends once sleepFor returns
    // false.
    while (forward.ctx.sleepFor(kWaitSlice)) {
    }
    stopAll();
    return {};
  };
  return command;
}

} // namespace vantor::cli
