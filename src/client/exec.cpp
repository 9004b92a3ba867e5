#include "client/exec.h"

#include "base/json_depth.h"
#include "client/client.h"
#include "client/url_encoding.h"
#include "client/websocket.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <stop_token>
#include <thread>

namespace vantor::client {

namespace {

constexpr std::size_t kInputChunk = 32 * 1024;
constexpr auto kKeepAliveEvery = std::chrono::seconds(30);
constexpr auto kPingTimeLimit = std::chrono::seconds(10);
constexpr int kUnusableExitCode = 255;
constexpr char kStdinStream = 0;
constexpr char kStdoutStream = 1;
constexpr char kStderrStream = 2;

// Every message of one session goes out under one lock, so messages never interleave.
struct Sender {
  std::shared_ptr<WsConn> conn;
  Context session;
  std::mutex mu;

  Status send(int type, std::string_view payload) {
    std::lock_guard guard(mu);
    return conn->Write(session, type, payload);
  }
  Status ping(const Context &ctx) {
    std::lock_guard guard(mu);
    return conn->Ping(ctx);
  }
};

// Standard input, 32 KiB at a time, each piece behind the stream byte 0; then {"eof":true}.
// Ends with the session: the reader gives up its wait when the session's context ends.
void pumpInput(const std::shared_ptr<Sender> &sender, const ExecReader &reader) {
  std::string buffer(kInputChunk + 1, '\0');
  buffer[0] = kStdinStream;
  for (;;) {
    auto got = reader(sender->session, buffer.data() + 1, kInputChunk);
    if (sender->session.done()) return;
    if (!got || *got == 0) {
      (void)sender->send(kWsText, R"({"eof":true})");
      return;
    }
    if (!sender->send(kWsBinary, std::string_view(buffer.data(), *got + 1))) return;
  }
}

Status sendSize(Sender &sender, TerminalSize size) {
  return sender.send(kWsText,
                     fmt::format(R"({{"resize":{{"cols":{},"rows":{}}}}})", size.cols, size.rows));
}

void pumpSizes(const std::shared_ptr<Sender> &sender, const std::shared_ptr<SizeQueue> &queue) {
  while (auto size = queue->next(sender->session)) {
    (void)sendSize(*sender, *size);
  }
}

void keepAlive(const std::shared_ptr<Sender> &sender) {
  while (sender->session.sleepFor(kKeepAliveEvery)) {
    (void)sender->ping(sender->session.withTimeout(kPingTimeLimit));
  }
}

// What one text message from the server means: none (keep going), an exit code, or an error.
struct Verdict {
  std::optional<int> exitCode;
  std::optional<Error> error;
};

// The exit status a process can have (0..255) for the server's `exit` member. A code no
// process can have (negative, above 255, not an integer) is a failure, never a success: 255.
int exitStatusOf(const nlohmann::json &exit) {
  if (!exit.is_object()) return kUnusableExitCode;
  auto code = exit.find("code");
  if (code == exit.end() || code->is_null()) return 0;
  if (code->is_number_unsigned()) {
    const auto value = code->get<std::uint64_t>();
    return value <= 255 ? static_cast<int>(value) : kUnusableExitCode;
  }
  return kUnusableExitCode; // negative, fractional, text, true, ...
}

Verdict readControl(std::string_view text) {
  if (!checkJsonDepth(text)) return {};
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return {};
  if (auto exit = doc.find("exit"); exit != doc.end() && !exit->is_null()) {
    return {exitStatusOf(*exit), std::nullopt};
  }
  if (auto error = doc.find("error"); error != doc.end() && error->is_string()) {
    const std::string message = error->get<std::string>();
    if (!message.empty()) return {std::nullopt, Error(fmt::format("exec: {}", message))};
  }
  return {};
}

} // namespace

bool SizeQueue::offer(TerminalSize size) {
  std::lock_guard guard(mu_);
  if (closed_ || value_) return false;
  value_ = size;
  cv_.notify_all();
  return true;
}

std::optional<TerminalSize> SizeQueue::next(const Context &ctx) {
  std::stop_callback wake(ctx.stopToken(), [this] {
    std::lock_guard guard(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return value_.has_value() || closed_ || ctx.done(); });
  if (!value_ || ctx.done()) return std::nullopt;
  TerminalSize size = *value_;
  value_.reset();
  return size;
}

std::optional<TerminalSize> SizeQueue::take() {
  std::lock_guard guard(mu_);
  std::optional<TerminalSize> size = value_;
  value_.reset();
  return size;
}

void SizeQueue::close() {
  std::lock_guard guard(mu_);
  closed_ = true;
  cv_.notify_all();
}

const Error &sessionLostError() {
  static const Error error("connection to the session lost");
  return error;
}

QueryValues execQuery(const ExecOptions &options, bool withStdin) {
  QueryValues query;
  query["cmd"] = options.command;
  if (!options.container.empty()) query["container"] = {options.container};
  query["stdin"] = {withStdin ? "true" : "false"};
  query["tty"] = {options.tty ? "true" : "false"};
  return query;
}

Result<int> Client::ExecPod(const Context &ctx, std::string_view pod, const ExecOptions &options,
                            const ExecIO &io) const {
  if (options.command.empty()) return fail("a command is required");
  const bool withStdin = static_cast<bool>(io.stdinReader);
  VANTOR_TRY_ASSIGN(
      std::shared_ptr<WsConn> conn,
      dialSession(ctx, itemPath("/v1/pods", pod) + "/exec", execQuery(options, withStdin)));
  auto sender = std::make_shared<Sender>();
  sender->conn = conn;
  sender->session = ctx.withCancel();
  const Context &session = sender->session;

  // The size known at the start goes out before any input, so the first keys already meet a
  // terminal of the right size.
  if (io.resize) {
    if (auto initial = io.resize->take()) (void)sendSize(*sender, *initial);
  }
  std::thread input;
  if (withStdin) input = std::thread(pumpInput, sender, io.stdinReader);
  std::thread sizes;
  if (io.resize) sizes = std::thread(pumpSizes, sender, io.resize);
  std::thread keepAliveTask(keepAlive, sender);

  auto outcome = [&]() -> Result<int> {
    for (;;) {
      auto message = conn->Read(session);
      if (!message) {
        if (auto reason = session.error()) return fail(*reason);
        return fail(sessionLostError());
      }
      if (message->type == kWsText) {
        Verdict verdict = readControl(message->payload);
        if (verdict.exitCode) return *verdict.exitCode;
        if (verdict.error) return fail(*verdict.error);
        continue;
      }
      if (message->payload.empty()) continue;
      const std::string_view data = std::string_view(message->payload).substr(1);
      switch (message->payload[0]) {
      case kStdoutStream:
        if (io.stdoutWriter) io.stdoutWriter(data);
        break;
      case kStderrStream:
        if (io.stderrWriter) io.stderrWriter(data);
        break;
      default:
        break;
      }
    }
  }();

  // Ends the pumps and the keep-alive, then the connection. Every thread is joined before
  // returning: none may outlive the command (and with it the process's exit handlers).
  session.cancel();
  (void)conn->closeWith(1000);
  for (std::thread *task : {&input, &sizes, &keepAliveTask})
    if (task->joinable()) task->join();
  return outcome;
}

} // namespace vantor::client
