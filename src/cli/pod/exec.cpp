/*
 * Runs a command in a container with the local streams attached and turns its outcome into this
 * process's exit status. The exec and shell commands just fill in a PodExecRequest, and runPodExec
 * does the rest. For a terminal session it puts local stdin into raw mode and sends window sizes
 * through a queue shared by the watcher and the session. Once the session ends the watcher is
 * stopped, and the exit code or error is mapped to a result.
 */
#include "cli/pod/exec.h"

#include "cli/kit/std_streams.h"
#include "client/exec.h"
#include "term/raw_mode.h"
#include "term/tty.h"
#include "term/window_change.h"

#include <fmt/format.h>

#include <optional>

namespace vantor::cli {

namespace {

constexpr const char *kExecUsage = "usage: vantor pod exec POD -- COMMAND [ARG...]";
// Starts with a carriage return and a newline because the terminal may still be in raw mode with
// the cursor in mid-line.
constexpr const char *kSessionLostNotice =
    "\r\nconnection to the session lost - the command may still be running; not retried\n";
// A remote command that itself exits with 255 gives the same status; the notice on stderr tells
// the two apart.
constexpr int kSessionLostExitCode = 255;

struct ExecFlags {
  bool stdinOn = false;
  bool tty = false;
  std::string container;
};

// Offers the terminal's current size; a full queue drops it.
void offerSize(int fd, client::SizeQueue &queue) {
  // Nothing is offered when the size cannot be read.
  if (auto size = term::terminalSize(fd)) {
    queue.offer(
        {static_cast<std::uint16_t>(size->columns), static_cast<std::uint16_t>(size->rows)});
  }
}

// Matches the first word as a prefix, so a bare "sh" or "bash" gives false, as does an empty
// command.
bool startsWithShell(const std::vector<std::string> &command) {
  return !command.empty() && command.front().starts_with("/bin/sh");
}

} // namespace

// Parsing writes to `target` later, so the caller must keep it alive; the pod commands do that
// with a shared pointer captured by their run handler.
void addContainerFlag(cmdline::Command &command, std::string *target) {
  command.flags().addString(target, "container", "c", "", "container (default: your container)");
}

Status runPodExec(const RootOptions &options, cmdline::CommandRun &run,
                  const PodExecRequest &request) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());

  client::ExecIO io;
  // Without stdinOn the reader stays unset and the session gets no local input.
  if (request.stdinOn) {
    io.stdinReader = [&in = run.in](const Context &ctx, char *buf, std::size_t n) {
      return readSome(ctx, in, buf, n);
    };
  }
  // A failed local write, such as one to a closed pipe, is ignored and the session goes on.
  io.stdoutWriter = [&out = run.out](std::string_view data) { (void)writeAll(out, data); };
  io.stderrWriter = [&err = run.err](std::string_view data) { (void)writeAll(err, data); };

  // Declared in this order so that the watcher ends before the terminal mode is restored.
  std::optional<term::RawMode> rawMode;
  std::unique_ptr<term::WindowChangeWatcher> windowWatcher;
  if (request.tty) {
    const int inFd = descriptorOf(run.in);
    // Required even without stdinOn, since raw mode and the window size both come from this
    // terminal.
    if (inFd < 0 || !term::isTerminal(inFd)) {
      return fail("-t needs a terminal on stdin (drop -t for pipes)");
    }
    VANTOR_TRY_ASSIGN(term::RawMode mode, term::RawMode::enter(inFd));
    // Moved into the outer optional because raw mode must last beyond this block, until the
    // function returns.
    rawMode.emplace(std::move(mode));
    io.resize = std::make_shared<client::SizeQueue>();
    // Queued before the session starts, so the remote terminal can begin with the right size
    // rather than wait for the first resize.
    offerSize(inFd, *io.resize);
    auto watched =
        term::WindowChangeWatcher::start([inFd, queue = io.resize] { offerSize(inFd, *queue); });
    // Without the watcher only the initial size is sent.
    if (watched) windowWatcher = std::move(*watched);
  }

  const client::ExecOptions execOptions{request.command, request.container, request.tty};
  auto exitCode = client->ExecPod(cmdContext(run), request.pod, execOptions, io);
  // No size is needed once the session is over. Raw mode stays on until the return, which is why
  // the messages below begin with a carriage return.
  windowWatcher.reset();
  if (!exitCode) {
    if (errors::is(exitCode.error(), client::sessionLostError())) {
      (void)writeAll(run.err, kSessionLostNotice);
      return fail(exitError(kSessionLostExitCode));
    }
    return fail(exitCode.error());
  }
  const int code = *exitCode;
  if (code == 0) return {};
  // By shell convention 126 means a program that cannot be run and 127 one that was not found. The
  // hint is limited to terminal sessions and /bin/sh commands; other commands just pass the code
  // on.
  if ((code == 126 || code == 127) && (request.tty || startsWithShell(request.command))) {
    (void)writeAll(
        run.err,
        fmt::format("\r\nexit {}: the image has no such program (no shell in the image?)\n", code));
  }
  return fail(exitError(code));
}

std::unique_ptr<cmdline::Command> newPodExecCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "exec POD -- COMMAND [ARG...]";
  command->shortHelp = "Run a command in your container (-i stdin, -t terminal)";
  command->example = "  vantor pod exec POD -- amd-smi\n"
                     "  cat run.py | vantor pod exec -i POD -- python -\n"
                     "  vantor pod exec -it POD -- tmux new -A -s work";
  command->validateArgs = cmdline::args::atLeast(2);
  auto flags = std::make_shared<ExecFlags>();
  command->flags().addBool(&flags->stdinOn, "stdin", "i", false, "pass stdin to the command");
  command->flags().addBool(&flags->tty, "tty", "t", false,
                           "allocate a terminal (needs a terminal here)");
  addContainerFlag(*command, &flags->container);
  command->run = [&options, flags](cmdline::CommandRun &run) -> Status {
    // Exactly the pod name must stand before "--": "POD -- ls" passes and "POD ls" is refused with
    // the usage line.
    if (run.argsLenAtDash != 1) return fail(kExecUsage);
    PodExecRequest request;
    request.pod = run.args[0];
    request.container = flags->container;
    // At least two arguments are guaranteed by validateArgs, so the command is not empty here.
    request.command.assign(run.args.begin() + 1, run.args.end());
    request.stdinOn = flags->stdinOn;
    request.tty = flags->tty;
    return runPodExec(options, run, request);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newPodShellCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "shell POD";
  command->shortHelp = "Open an interactive shell in your container (bash, else sh)";
  command->validateArgs = cmdline::args::exactly(1);
  auto container = std::make_shared<std::string>();
  addContainerFlag(*command, container.get());
  command->run = [&options, container](cmdline::CommandRun &run) {
    PodExecRequest request;
    request.pod = run.args[0];
    request.container = *container;
    request.command = {"/bin/sh", "-c", "exec bash 2>/dev/null || exec sh"};
    // Both are fixed to true, so runPodExec refuses a shell whose stdin is a pipe.
    request.stdinOn = true;
    request.tty = true;
    return runPodExec(options, run, request);
  };
  return command;
}

} // namespace vantor::cli
