/*
 * Replaces an installed executable with a downloaded artifact. Apply drives the steps in order:
 * the offer is checked before any request, a temporary file is created beside the target, the body
 * is streamed into it and into a digest, and size and digest are compared. Only then does the file
 * become executable, get examined and move into place. Each failure returns early, and the
 * TemporaryFile destructor then removes what was written.
 */
#include "selfupdate/apply.h"

#include "base/sha256.h"
#include "base/text.h"
#include "base/write_all.h"
#include "http/streamed_response.h"
#include "http/transport.h"
#include "http/url.h"
#include "selfupdate/elf_header.h"
#include "selfupdate/executable.h"
#include "selfupdate/trial_run.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::selfupdate {

namespace {

constexpr mode_t kFallbackMode = 0755;

std::unexpected<Error> systemError(std::string_view operation, const std::string &path, int err) {
  return failf("{} {}: {}", operation, path, std::strerror(err));
}

// The text must be built before cause is moved into the wrap; afterwards its message could no
// longer be relied on.
std::unexpected<Error> wrapped(std::string message, Error cause) {
  message = fmt::format("{}: {}", message, cause.message());
  return fail(Error::wrap(std::move(message), std::move(cause)));
}

// "vantor" gives ".", "/vantor" gives "/", and "/usr/bin/vantor" gives "/usr/bin".
std::string directoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The download's file beside the executable (a rename never crosses file systems). It is
// created private and not executable; it is closed and deleted on every way out unless it was
// installed.
class TemporaryFile {
public:
  static Result<TemporaryFile> createIn(const std::string &dir) {
    // For the root directory the prefix starts from an empty string, so the name begins with one
    // slash instead of two.
    const std::string prefix = (dir == "/" ? "" : dir) + "/.vantor-update-";
    std::string name = prefix + "XXXXXX";
    // mkostemp overwrites the six X characters inside name, so afterwards name is the real path.
    // Close-on-exec keeps the descriptor out of programs started later.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return systemError("open", prefix + "*", errno);
    return TemporaryFile(std::move(name), fd);
  }
  // The source must give up both the descriptor and the ownership. In Apply the moved-from object
  // lives until the function returns, and its destructor would otherwise close and delete the file
  // in use.
  TemporaryFile(TemporaryFile &&other) noexcept
      : path_(std::move(other.path_)), fd_(other.fd_), owned_(other.owned_) {
    other.fd_ = -1;
    other.owned_ = false;
  }
  TemporaryFile &operator=(TemporaryFile &&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (owned_) ::unlink(path_.c_str());
  }

  const std::string &path() const { return path_; }

  Status write(std::string_view data) {
    if (auto written = writeAll(fd_, data); !written)
      return failf("write {}: {}", path_, written.error().message());
    return {};
  }

  // Flushes the content to disk, so the renamed file is whole even after a crash.
  Status close() {
    // When the sync fails, fd_ stays set and the destructor closes it.
    if (::fsync(fd_) != 0) return systemError("sync", path_, errno);
    const int result = ::close(fd_);
    // Cleared before the result is looked at: Linux releases the descriptor even when close
    // reports an error, and a second close could hit an unrelated file that reuses the number.
    fd_ = -1;
    if (result != 0) return systemError("close", path_, errno);
    return {};
  }

  // The file now lives under another name: nothing is left to delete.
  void installed() { owned_ = false; }

private:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd), owned_(true) {}
  std::string path_;
  int fd_;
  bool owned_;
};

// What actually arrived, as opposed to what the artifact declares; verify compares the two.
struct Received {
  std::int64_t bytes = 0;
  std::string sha256;
};

// Streams the reply body into the file and the digest at once, and stops as soon as it grows
// past the declared size (a stream pauses while unread, so little more is ever fetched).
Result<Received> streamInto(http::StreamedResponse &body, TemporaryFile &file,
                            const apitypes::CLIArtifact &artifact) {
  const std::string &name = artifact.name;
  // The cast cannot wrap, because checkOffer has already refused sizes below one.
  const auto declared = static_cast<std::uint64_t>(artifact.size);
  Sha256 digest;
  Received received;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    // One byte past the declared size is enough to tell that the body is too long.
    const std::uint64_t wanted = declared - static_cast<std::uint64_t>(received.bytes) + 1;
    // With 100000 bytes declared, the first read asks for 65536. If it is filled, wanted becomes
    // 34465, and once all 100000 are in, it is 1: that last read returns either 0, the end, or the
    // one byte too many.
    auto n = body.read(buffer.data(), std::min<std::uint64_t>(buffer.size(), wanted));
    if (!n) return wrapped(fmt::format("downloading {}", name), n.error());
    // A body that ends early is no error here; verify reports the missing bytes.
    if (*n == 0) break;
    // Getting past this test means the total stays within the declared size, so wanted never falls
    // below 1 and its unsigned subtraction cannot wrap. The excess piece is not written.
    if (*n >= wanted) {
      return failf("downloading {}: the server sends more than the declared {} bytes", name,
                   artifact.size);
    }
    const std::string_view piece(buffer.data(), *n);
    digest.update(piece);
    if (auto written = file.write(piece); !written) {
      return wrapped(fmt::format("downloading {}", name), written.error());
    }
    received.bytes += static_cast<std::int64_t>(*n);
  }
  // The file has to be closed before Apply examines it: Linux refuses to execute a file that is
  // still open for writing.
  VANTOR_TRY(file.close());
  VANTOR_TRY_ASSIGN(received.sha256, digest.hexDigest());
  return received;
}

Status verify(const apitypes::CLIArtifact &artifact, const Received &received) {
  // Size comes first, so a truncated download is reported as such and not as a checksum mismatch.
  if (received.bytes != artifact.size) {
    return failf("{}: got {} bytes, expected {}", artifact.name, received.bytes, artifact.size);
  }
  // Hexadecimal digits may be published in either case, so both sides are lowered.
  if (text::toLower(received.sha256) != text::toLower(artifact.sha256)) {
    return failf("checksum mismatch for {}: got {}, expected {}", artifact.name, received.sha256,
                 artifact.sha256);
  }
  return {};
}

// The executable's permission bits plus owner-execute (0755 when it cannot be examined).
mode_t installMode(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return kFallbackMode;
  // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755, and 0644
  // becomes 0744.
  return (info.st_mode & 0777) | S_IXUSR;
}

Result<Received> download(const Context &ctx, const WebClient &web,
                          const apitypes::CLIArtifact &artifact, TemporaryFile &file) {
  http::Request request;
  request.method = "GET";
  request.url = artifact.url;
  request.timeLimit = web.timeLimit;
  request.httpsOnly = web.httpsOnly;
  VANTOR_TRY_ASSIGN(auto body, http::openStream(ctx, request));
  // Tested before streaming, so the body of an error page never reaches the file.
  if (body->status() != 200) {
    return failf("downloading {}: HTTP {}", artifact.name, body->status());
  }
  return streamInto(*body, file, artifact);
}

// What is refused before anything is fetched.
Status checkOffer(const WebClient &web, const apitypes::CLIArtifact &artifact) {
  if (artifact.url.empty()) return fail("artifact carries no download URL");
  if (artifact.sha256.empty()) {
    return failf("no SHA256 published for {} - refusing to replace the binary", artifact.name);
  }
  if (artifact.size < 1) {
    return failf("no size published for {} - refusing to replace the binary", artifact.name);
  }
  if (web.httpsOnly && !text::hasPrefix(text::toLower(artifact.url), "https://")) {
    return failf("refusing to download {} from {}: the server speaks https, its artifacts must too",
                 artifact.name, text::quote(http::redactUrl(artifact.url)));
  }
  return {};
}

} // namespace

Status checkBuild(const Context &ctx, const std::string &file) {
  // The header is checked before the file is run, so a build for another processor gets a message
  // naming both targets instead of a failed start.
  VANTOR_TRY(checkElfFile(file));
  // Only success matters here; the version text itself is not used.
  auto version = reportedVersion(ctx, file);
  if (!version) {
    return fail(Error::wrap(fmt::format("trial run of 'version': {}", version.error().message()),
                            version.error()));
  }
  return {};
}

Status Apply(const Context &ctx, const WebClient &web, const std::string &path, std::ostream &log,
             const apitypes::CLIArtifact &artifact, const BuildCheck &check) {
  VANTOR_TRY(checkOffer(web, artifact));
  const std::string dir = directoryOf(path);
  auto created = TemporaryFile::createIn(dir);
  if (!created) {
    return fail(Error::wrap(
        fmt::format("cannot write to {}: {} (try 'sudo vantor update', or reinstall into a "
                    "writable dir with VANTOR_INSTALL_DIR=... curl -fsSL <server>/install.sh | sh)",
                    dir, created.error().message()),
        created.error()));
  }
  TemporaryFile file = std::move(*created);

  fmt::print(log, "downloading {}\n", artifact.url);
  // Flushed so that the line shows before the possibly long download begins.
  log.flush();
  VANTOR_TRY_ASSIGN(const Received received, download(ctx, web, artifact, file));
  VANTOR_TRY(verify(artifact, received));
  fmt::print(log, "checksum ok ({})\n", received.sha256.substr(0, 16));
  log.flush();

  // This comes after verify, so the file is not executable until its digest has matched, and
  // before check, which may need to run it.
  if (::chmod(file.path().c_str(), installMode(path)) != 0) {
    return systemError("chmod", file.path(), errno);
  }
  if (Status usable = check(ctx, file.path()); !usable) {
    return wrapped(fmt::format("refusing to install {}", artifact.name), usable.error());
  }
  VANTOR_TRY(replace(file.path(), path));
  // Ownership is dropped only after replace has succeeded. Done earlier, a failed replace would
  // leave the temporary file behind.
  file.installed();
  return {};
}

} // namespace vantor::selfupdate
