// Exec sessions: one command in a container of a pod, with its standard streams, terminal size
// changes and exit code carried over a WebSocket (Client::ExecPod).
#pragma once

#include "base/context.h"
#include "base/error.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::client {

struct ExecOptions {
  std::vector<std::string> command; // program and arguments; must not be empty
  std::string container;            // empty lets the server choose
  bool tty = false;
};

struct TerminalSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

// A queue of terminal sizes holding at most one value: offering to a full queue drops the
// size, so a burst of window changes never blocks.
class SizeQueue {
public:
  // False when the size was dropped (full or closed).
  bool offer(TerminalSize size);
  // Waits for the next size; none once the queue is closed or `ctx` is done.
  std::optional<TerminalSize> next(const Context &ctx);
  // The waiting size, if any, without waiting.
  std::optional<TerminalSize> take();
  void close();

private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<TerminalSize> value_;
  bool closed_ = false;
};

// Reads up to `n` bytes into `buf`; 0 at the end of the input. A read that waits must end
// once `ctx` ends (the session is over), so that the thread pumping the input can be joined.
using ExecReader = std::function<Result<std::size_t>(const Context &ctx, char *buf, std::size_t n)>;
// Receives output; a failure is ignored by the session.
using ExecWriter = std::function<void(std::string_view data)>;

struct ExecIO {
  ExecReader stdinReader; // empty: the command gets no input
  ExecWriter stdoutWriter;
  ExecWriter stderrWriter;
  std::shared_ptr<SizeQueue> resize; // may be null
};

// "connection to the session lost": the connection ended before the exit code arrived.
// Compare with errors::is.
const Error &sessionLostError();

// The query of an exec session (sorted by key when encoded).
std::map<std::string, std::vector<std::string>> execQuery(const ExecOptions &options,
                                                          bool withStdin);

} // namespace vantor::client
