/*
 * Copies files by running tar in the container through an exec session and pairing it with a local
 * archive reader or source. The run handler parses both operands, insists that one side is remote,
 * and passes a Session to download or upload. A download feeds the remote tar's output through a
 * Reader into an Extractor; an upload serves the remote tar's input from a Source, after a first
 * session has probed the destination. Both gather warnings in Notes while data moves and print
 * them once the progress line is finished. They then report a local error first, a session error
 * next and tar's exit code after that.
 */
#include "cli/pod/cp.h"

#include "base/terminal_text.h"
#include "cli/kit/std_streams.h"
#include "cli/pod/exec.h"
#include "client/exec.h"
#include "tar/extract.h"
#include "tar/reader.h"
#include "tar/source.h"
#include "term/byte_progress.h"
#include "term/tty.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace vantor::cli {

namespace {

const char *kCpLong =
    "Copies a file or a directory (recursively) between this machine and a container of a pod,\n"
    "as a tar stream through an exec session: the image needs tar, nothing else.\n"
    "\n"
    "One side is POD:PATH, the other a local path; a relative PATH starts in the container's\n"
    "working directory. Like cp, a copy into an existing directory lands inside it under its\n"
    "own name, a copy to a path that does not exist takes that name. Paths are taken as they\n"
    "are (spaces, leading dashes: no shell on either side). A local path with a colon is\n"
    "written with a directory in front (./a:b).\n"
    "\n"
    "Regular files, directories and symbolic links are copied, with their permission bits and\n"
    "modification times; files are owned by whoever runs the copy. A download never writes\n"
    "outside the local destination: a symbolic link that would point out of it is not created,\n"
    "and the command then ends with an error after copying everything else (so does a copy\n"
    "that meets a device, pipe or socket, which is left out). An existing local symbolic link\n"
    "in the way is replaced, never followed.\n"
    "\n"
    "A progress line (bytes so far) is shown when standard error is a terminal. When tar in\n"
    "the container fails, its messages are shown and the command fails.";

// Bounds the memory that a talkative tar can take: text past 65536 bytes is dropped while the
// session goes on.
constexpr std::size_t kMaxRemoteErrors = 64 * 1024;

// What one run of the container's tar ended with.
struct TarRun {
  int exitCode = 0;
  std::string errors; // its standard error (the first 64 KiB)
};

// Collects lines from any thread, to be printed once the transfer is over.
class Notes {
public:
  void add(const std::string &line) {
    std::lock_guard guard(mu_);
    lines_.push_back(line);
  }
  // Called after the progress line is finished, so the two don't mix on the terminal. Lines are
  // stored raw and cleaned here; a failed write is ignored and does not change the outcome of the
  // copy.
  void printTo(std::ostream &err) {
    std::lock_guard guard(mu_);
    for (const auto &line : lines_) // they name entries of the container's archive
      (void)writeAll(err, text::terminalSafe(line) + "\n");
  }

private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// What the exec calls of one copy share. download works on its own copy so that it can swap in a
// context it may cancel.
struct Session {
  client::ClientPtr client;
  Context context;
  std::string pod;
  std::string container;
};

// An error result means the session itself failed; a tar that ran and failed comes back as a
// TarRun with a non-zero exit code, which the caller must check. An empty `input` or `output`
// leaves that stream without a handler.
Result<TarRun> runTar(const Session &session, std::vector<std::string> argv,
                      client::ExecReader input, client::ExecWriter output) {
  // Shared with the stderr callback, so the buffer lives as long as any copy of that callback.
  auto run = std::make_shared<TarRun>();
  client::ExecIO io;
  io.stdinReader = std::move(input);
  io.stdoutWriter = std::move(output);
  io.stderrWriter = [run](std::string_view data) {
    // With 65000 bytes held, room is 536 and a chunk of 1000 is cut to its first 536; at the cap
    // room is 0. The min keeps the unsigned subtraction from wrapping.
    const std::size_t room = kMaxRemoteErrors - std::min(kMaxRemoteErrors, run->errors.size());
    run->errors.append(data.substr(0, room));
  };
  // No terminal is asked for: it could translate bytes and would mix tar's messages into the
  // archive stream.
  const client::ExecOptions options{std::move(argv), session.container, false};
  VANTOR_TRY_ASSIGN(run->exitCode,
                    session.client->ExecPod(session.context, session.pod, options, io));
  return *run;
}

// Shows what tar said and turns a failure into the command's error.
Status checkTar(cmdline::CommandRun &run, const TarRun &tar) {
  // Tested before the stderr text is printed, so a missing tar gives one plain message.
  if (tar.exitCode == 127) return fail(tarFailureMessage(tar.exitCode));
  // Shown even when the exit code is 0, because tar can warn and still succeed.
  if (!tar.errors.empty()) {
    const std::string shown = text::terminalSafe(tar.errors);
    (void)writeAll(run.err, shown.ends_with('\n') ? shown : shown + "\n");
  }
  if (tar.exitCode != 0) return fail(tarFailureMessage(tar.exitCode));
  return {};
}

// stat follows symbolic links, so a link to a directory counts as one. Any failure, such as a
// missing path, gives false.
bool isLocalDirectory(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where a download goes: into `to` when it is a directory, else to the new name `to`.
Result<tar::ExtractTarget> downloadTarget(const std::string &to, const std::string &base) {
  // Remote base "results" into an existing "out" gives {"out", "results", "results"}. A base of
  // ".", from a remote path such as "/", is no name to create, so the last field stays empty.
  if (isLocalDirectory(to)) return tar::ExtractTarget{to, base, base == "." ? "" : base};
  // `to` is now a new name: "out/new" for remote base "results" gives {"out", "results", "new"}.
  // The parent "out" must already exist, since it is not created here.
  const auto split = splitForTar(to);
  if (!split || split->base == ".") return failf("cannot copy to {}", to);
  if (!isLocalDirectory(split->dir)) return failf("{}: no such directory", split->dir);
  return tar::ExtractTarget{split->dir, base, split->base};
}

// The name a local file or directory goes by in the container when copied into a directory.
Result<std::string> localBaseName(const std::string &from) {
  // "." and "/" split to the base "." and ".." does not split at all, so these are resolved to a
  // real path first. In /srv/proj, "." gives "proj"; the root still has no name after that and is
  // refused.
  const auto split = splitForTar(from);
  if (split && split->base != ".") return split->base;
  char resolved[PATH_MAX];
  if (::realpath(from.c_str(), resolved) == nullptr) {
    return failf("{}: {}", from, std::strerror(errno));
  }
  const auto real = splitForTar(resolved);
  if (!real || real->base == ".") return failf("cannot copy the root directory {}", from);
  return real->base;
}

// Whether `path` is a directory in the container, found with tar alone: archiving just the
// directory's own entry works only for a directory.
Result<bool> remoteIsDirectory(const Session &session, const std::string &path) {
  // Tar fails to change into a file or a missing path alike, so false covers both. The archive is
  // thrown away, and tar's complaint is not shown because a failure here is an ordinary answer.
  VANTOR_TRY_ASSIGN(const TarRun probe,
                    runTar(session, {"tar", "cf", "-", "--no-recursion", "-C", path, "--", "."}, {},
                           [](std::string_view) {}));
  // Must be an error, not false: otherwise upload would take a container without tar for one where
  // the path is not a directory.
  if (probe.exitCode == 127) return fail(tarFailureMessage(probe.exitCode));
  return probe.exitCode == 0;
}

// Entries left out (with a warning each) make the copy incomplete, which a script must see.
Status failIfSkipped(int skipped) {
  if (skipped == 0) return {};
  return failf("{} of the entries were not copied (see above)", skipped);
}

// Decides display only; the progress object is created and fed either way.
bool progressShown(const cmdline::CommandRun &run) {
  return term::isTerminal(descriptorOf(run.err));
}

Status download(cmdline::CommandRun &run, const Session &base, const CopyOperand &from,
                const std::string &to) {
  // The remote name and the local target are settled before a session is opened, so a bad path
  // fails without running anything in the container.
  const auto remote = splitForTar(from.path);
  if (!remote) return failf("cannot copy {}: name the directory itself", from.path);
  VANTOR_TRY_ASSIGN(const tar::ExtractTarget target, downloadTarget(to, remote->base));

  Session session = base;
  // A context of its own lets a local failure end this session without cancelling the caller's.
  session.context = base.context.withCancel();
  term::ByteProgress progress(run.err, progressShown(run), "copied");
  Notes notes;
  tar::Extractor extractor(target, [&notes](const std::string &line) { notes.add(line); });
  tar::Reader reader(extractor);
  std::optional<Error> localError;
  // Holds the locals above by reference, so they must outlive the session's calls to it.
  auto received = [&](std::string_view data) {
    // Chunks can still arrive after the cancel; they are dropped, and the first error is the one
    // kept.
    if (localError) return;
    progress.add(data.size());
    if (auto fed = reader.feed(data); !fed) {
      localError = fed.error();
      session.context.cancel(); // nothing more is wanted from the container
    }
  };
  auto tar =
      runTar(session, {"tar", "cf", "-", "-C", remote->dir, "--", remote->base}, {}, received);
  progress.finish();
  notes.printTo(run.err);
  // Comes before the session's result, because the cancel can make runTar fail too and that error
  // would hide the real cause, such as a full disk.
  if (localError) return fail(*localError);
  if (!tar) return fail(tar.error());
  VANTOR_TRY(checkTar(run, *tar));
  // Follows tar's exit code: a failed tar may have cut the archive short, and its own message
  // explains that better.
  VANTOR_TRY(reader.finish());
  return failIfSkipped(extractor.skipped());
}

Status upload(cmdline::CommandRun &run, const Session &session, const std::string &from,
              const CopyOperand &to) {
  struct stat info {};
  // A missing local source fails here, before the container is contacted. The type found is needed
  // again for the trailing slash check.
  if (::stat(from.c_str(), &info) != 0) return failf("{}: {}", from, std::strerror(errno));
  const auto remote = splitForTar(to.path);
  if (!remote) return failf("cannot copy to {}: name the directory itself", to.path);
  std::string remotePath = to.path;
  // "/workspace//" becomes "/workspace", while "/" stays as it is. to.path keeps its slash, which
  // is looked at again below.
  while (remotePath.size() > 1 && remotePath.ends_with('/'))
    remotePath.pop_back();
  VANTOR_TRY_ASSIGN(const bool intoDirectory, remoteIsDirectory(session, remotePath));
  std::string dir = remotePath;
  std::string top;
  if (intoDirectory) {
    // train.py copied to an existing /workspace unpacks as "train.py" with "/workspace" as the
    // directory.
    VANTOR_TRY_ASSIGN(top, localBaseName(from));
  } else {
    // A trailing slash asks for a directory, so a file sent to a missing "/data/new/" is refused
    // instead of becoming a file called "new". A local directory is accepted and becomes "new"
    // inside "/data".
    if (to.path.ends_with('/') && !S_ISDIR(info.st_mode)) {
      return failf("{}: no such directory in the pod", to.path);
    }
    dir = remote->dir;
    top = remote->base;
  }

  // The input is pulled by a thread of the session; reading local files needs no wake-up.
  auto notes = std::make_shared<Notes>();
  // The input callback shares ownership of the source and the other state, so they stay valid
  // while the session's thread holds it, even past runTar's return.
  auto source = std::make_shared<tar::Source>(
      from, top, [notes](const std::string &line) { notes->add(line); });
  auto progress = std::make_shared<term::ByteProgress>(run.err, progressShown(run), "copied");
  // Set on the input thread and read by this one, hence the mutex.
  auto readError = std::make_shared<std::optional<Error>>();
  auto readErrorLock = std::make_shared<std::mutex>();
  auto input = [source, progress, readError, readErrorLock](const Context &, char *buf,
                                                            std::size_t n) -> Result<std::size_t> {
    auto got = source->read(buf, n);
    if (!got) {
      std::lock_guard guard(*readErrorLock);
      *readError = got.error();
      return got;
    }
    progress->add(*got);
    return got;
  };
  // Extraction writes files and not standard output, so no output handler is given.
  auto tar = runTar(session, {"tar", "xf", "-", "-C", dir}, input, {});
  progress->finish();
  notes->printTo(run.err);
  {
    // A failed local read also breaks the session or tar, so it is reported ahead of both.
    std::lock_guard guard(*readErrorLock);
    if (*readError) return fail(**readError);
  }
  if (!tar) return fail(tar.error());
  VANTOR_TRY(checkTar(run, *tar));
  return failIfSkipped(source->skipped());
}

} // namespace

CopyOperand parseCopyOperand(const std::string &word) {
  // The first colon decides: "POD:/a:b" gives pod "POD" and path "/a:b". "POD:" gives an empty
  // path, which the run handler refuses.
  const auto colon = word.find(':');
  if (colon == std::string::npos || colon == 0) return {"", word};
  const std::string pod = word.substr(0, colon);
  if (pod.find('/') != std::string::npos) return {"", word};
  return {pod, word.substr(colon + 1)};
}

std::optional<SplitPath> splitForTar(const std::string &path) {
  if (path.empty()) return std::nullopt;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/'))
    trimmed.pop_back();
  if (trimmed == "/") return SplitPath{"/", "."};
  const auto slash = trimmed.rfind('/');
  SplitPath split;
  if (slash == std::string::npos) {
    split = {".", trimmed};
  } else {
    // "/c" needs the special case: the text before its slash is empty, which is not a directory
    // tar could change into.
    split = {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
  }
  // Only the last part matters: "a/.." is refused because ".." is no name to archive under, while
  // "a/../b" passes.
  if (split.base == "..") return std::nullopt;
  return split;
}

std::string tarFailureMessage(int exitCode) {
  if (exitCode == 127) return "the container has no tar; pod cp needs tar in the image";
  return fmt::format("tar in the container failed (exit {})", exitCode);
}

std::unique_ptr<cmdline::Command> newPodCpCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "cp SRC DST";
  command->shortHelp = "Copy files and directories to or from a container (needs tar there)";
  command->longHelp = kCpLong;
  command->example = "  vantor pod cp POD:/workspace/results ./results\n"
                     "  vantor pod cp train.py POD:/workspace/\n"
                     "  vantor pod cp -c engine POD:\"logs/run 1.txt\" .";
  command->validateArgs = cmdline::args::exactly(2);
  // Flag parsing writes through the raw pointer; the copy captured by run keeps the string alive
  // until it is read there.
  auto container = std::make_shared<std::string>();
  addContainerFlag(*command, container.get());
  command->run = [&options, container](cmdline::CommandRun &run) -> Status {
    const CopyOperand from = parseCopyOperand(run.args[0]);
    const CopyOperand to = parseCopyOperand(run.args[1]);
    // Equal means both local or both remote; the message depends on which.
    if (from.remote() == to.remote()) {
      return fail(from.remote() ? "one side of pod cp must be a local path"
                                : "one side of pod cp must be POD:PATH");
    }
    const CopyOperand &remote = from.remote() ? from : to;
    if (remote.path.empty()) return failf("{}: a path in the pod is required", remote.pod + ":");
    VANTOR_TRY_ASSIGN(client::ClientPtr client, options.client());
    const Session session{client, cmdContext(run), remote.pod, *container};
    return from.remote() ? download(run, session, from, to.path)
                         : upload(run, session, from.path, to);
  };
  return command;
}

} // namespace vantor::cli
