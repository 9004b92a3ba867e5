/*
 * Joins standard input and output to a single tunnel into the pod. The command's thread copies
 * from the tunnel to standard output while a second thread copies standard input upward. The
 * downward copy decides when the command ends and with which status.
 */
#include "cli/pod/tunnel.h"

#include "base/text.h"
#include "cli/kit/std_streams.h"
#include "client/tunnel.h"

#include <charconv>
#include <thread>
#include <vector>

namespace vantor::cli {

namespace {

constexpr std::size_t kCopyBuffer = 256 * 1024;

const char *kTunnelLong =
    "Connects stdin and stdout to one TCP connection to PORT in your container.\n"
    "Nothing but payload goes to stdout. Use it as an ssh ProxyCommand:\n"
    "\n"
    "  ssh -o ProxyCommand='vantor pod tunnel %h 22' user@POD";

// from_chars stops at the first character that doesn't fit, so "22x" leaves `ptr` before `end` and
// is refused. A number too large for int sets `ec` and gets the same message.
Result<int> parseTunnelPort(const std::string &text) {
  int port = 0;
  const char *end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, port);
  if (text.empty() || ec != std::errc() || ptr != end) {
    return failf("port {} is not a number", text::quote(text));
  }
  return port;
}

} // namespace

std::unique_ptr<cmdline::Command> newPodTunnelCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "tunnel POD PORT";
  command->shortHelp = "Connect stdin/stdout to a port of your container (ssh ProxyCommand)";
  command->longHelp = kTunnelLong;
  command->validateArgs = cmdline::args::exactly(2);
  command->run = [&options](cmdline::CommandRun &run) -> Status {
    // Parsed before the client is created, so a mistyped port fails without opening a tunnel.
    VANTOR_TRY_ASSIGN(const int port, parseTunnelPort(run.args[1]));
    VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
    VANTOR_TRY_ASSIGN(std::shared_ptr<client::Tunnel> tunnel,
                      client->TunnelPod(cmdContext(run), run.args[0], port));
    // Standard input goes up on a thread of its own; its wait ends with `uplinkContext`, so
    // it is joined before the command returns even when the input never ends.
    const Context uplinkContext = cmdContext(run).withCancel();
    std::thread uplink([tunnel, &in = run.in, uplinkContext] {
      std::vector<char> buffer(kCopyBuffer);
      for (;;) {
        auto n = readSome(uplinkContext, in, buffer.data(), buffer.size());
        if (!n || *n == 0) break;
        if (!tunnel->Write(std::string_view(buffer.data(), *n))) return;
      }
      // Passes the end of input on while the other direction keeps running, so a reply can still
      // arrive. It is skipped after cancellation, when the whole tunnel is being given up.
      if (!uplinkContext.done()) (void)tunnel->CloseWrite();
    });

    std::vector<char> buffer(kCopyBuffer);
    // Stays a success when the tunnel ends normally. A failed read or write is recorded here
    // rather than returned at once, because the uplink thread must be joined first.
    Status copied;
    for (;;) {
      auto n = tunnel->Read(buffer.data(), buffer.size());
      if (!n) {
        copied = fail(n.error());
        break;
      }
      if (*n == 0) break;
      if (auto written = writeAll(run.out, std::string_view(buffer.data(), *n)); !written) {
        copied = written;
        break;
      }
    }
    (void)tunnel->Close();
    // Must precede the join, since the uplink may still be waiting for input that never comes.
    uplinkContext.cancel();
    uplink.join();
    return copied;
  };
  return command;
}

} // namespace vantor::cli
