/*
 * Syncs, lists and deletes objects in the tenant's datastore and prints its credentials as shell
 * exports. Each subcommand fetches the datastore record from the API anew on every run and derives
 * from it either an S3 client or the variables of an rclone remote. A sync picks one of two
 * engines after that fetch, so both work from the same endpoint, bucket and keys. Results go to
 * run.out, while progress and hints go to run.err, which keeps the standard output usable in pipes
 * and in eval.
 */
#include "cli/data/data.h"

#include "apitypes/datastore.h"
#include "base/error_hint.h"
#include "base/files.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/data/rclone.h"
#include "cli/kit/args.h"
#include "cli/kit/confirm.h"
#include "cli/kit/error_hints.h"
#include "cli/kit/output.h"
#include "cli/kit/table.h"
#include "s3sync/client.h"
#include "s3sync/sync.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

namespace vantor::cli {

namespace {

constexpr const char *kDataLong =
    "Your datastore is a Ceph S3 account provisioned by the vantor\n"
    "backend; credentials come transparently from the API after login -\n"
    "data itself NEVER travels through the control plane.\n"
    "\n"
    "\"sync\" prefers rclone when it is installed (full rsync power) and\n"
    "falls back to the built-in engine (no dependencies) otherwise.";

// The limits in this text are written by hand. The size at which multipart uploads begin comes
// from multipartThreshold, so a change there has to be repeated here.
constexpr const char *kSyncLong =
    "rsync semantics: unchanged files (size + checksum) are skipped,\n"
    "uploads run in parallel, reruns are cheap. Uses rclone when installed\n"
    "(--native forces the built-in engine).\n"
    "\n"
    "The built-in engine uploads files above 5 GiB as multipart uploads:\n"
    "parts of 64 MiB or more, up to 4 at a time within --workers (which\n"
    "bounds the requests in flight), each part retried up to 3 times on\n"
    "server or network errors; a failed upload is aborted, leaving no parts.\n"
    "\n"
    "  vantor data sync ./dataset/ datasets/firmen-fakt/";

constexpr const char *kEnvLong =
    "eval \"$(vantor data env)\" exports AWS_* and RCLONE_CONFIG_VANTOR_*\n"
    "for direct tool use. The credentials are visible to your shell and its\n"
    "history - prefer \"vantor data sync\", which never surfaces them.";

// Floating point, so that sizes divide with a fraction: 1572864 bytes print as 1.5 MiB.
constexpr double kMiB = 1024.0 * 1024.0;
// Serves both as the initial value in SyncFlags and as the default registered for --workers, which
// keeps the two equal.
constexpr int kDefaultWorkers = 8;
// More upload threads than this would only cost memory; the datastore is the bottleneck.
constexpr std::int64_t kMaxWorkers = 256;

Result<apitypes::DatastoreInfo> fetchDatastore(const RootOptions &options,
                                               const cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(client::ClientPtr api, options.client());
  return api->Datastore(cmdContext(run));
}

// Works on a record already fetched, so a sync that holds one can build its client without asking
// the API a second time.
s3sync::Client s3ClientFor(const apitypes::DatastoreInfo &datastore) {
  s3sync::Client client;
  client.endpoint = datastore.endpoint;
  client.bucket = datastore.bucket;
  client.region = datastore.region;
  client.accessKey = datastore.accessKey;
  client.secretKey = datastore.secretKey;
  return client;
}

// The S3 client of the tenant's datastore, with the endpoint and keys the API hands out.
Result<s3sync::Client> datastoreClient(const RootOptions &options, const cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(apitypes::DatastoreInfo datastore, fetchDatastore(options, run));
  return s3ClientFor(datastore);
}

// Strips slashes at both ends and keeps those inside: "/datasets/run1//" becomes "datasets/run1".
// Text made of slashes alone becomes empty, and the empty checks stop front() and back() from
// being called on an empty view.
std::string trimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  return std::string(text);
}

// The parsed flags of one sync command. The flag parser writes into this object through raw
// pointers and the run handler reads it afterwards.
struct SyncFlags {
  bool deleteMissing = false;
  bool native = false;
  std::int64_t workers = kDefaultWorkers;
};

// Of the flags only deleteMissing reaches rclone; workers applies to the built-in engine alone.
Status syncViaRclone(const std::string &rclone, const apitypes::DatastoreInfo &datastore,
                     const SyncFlags &flags, const std::string &localDir, const std::string &prefix,
                     cmdline::CommandRun &run) {
  fmt::print(run.err, "sync via rclone ({})\n", rclone);
  // rclone writes to the same terminal: what is buffered here goes first.
  run.out.flush();
  // The child process writes to the terminal directly, past these buffers, so without the flushes
  // the "sync via rclone" line could appear after rclone's own output.
  run.err.flush();
  // The keys travel in the child's environment and not in its arguments. The trust variable is
  // appended only when a certificate file was named.
  process::EnvironmentAdditions variables = rcloneRemoteVariables(datastore);
  for (auto &variable : rcloneTrustVariables())
    variables.push_back(std::move(variable));
  Status synced = process::runChildProcess(
      cmdContext(run), rclone,
      rcloneSyncArguments(flags.deleteMissing, localDir, datastore.bucket, prefix), variables);
  // Success and cancellation return as they are. After a cancelled run the hint about a failed
  // rclone would mislead, because the stop came from the user's side.
  if (synced || run.context.done()) return synced;
  return fail(withHint(synced.error(), kRcloneFailedHint));
}

// The size above which files go up in parts: what one PUT can carry, unless the hidden test
// hook VANTOR_TEST_MULTIPART_THRESHOLD (bytes) lowers it so that tests need no 5 GiB files. An
// empty or unparsable value keeps the normal threshold.
std::uint64_t multipartThreshold() {
  const char *value = std::getenv("VANTOR_TEST_MULTIPART_THRESHOLD");
  const std::string_view text = value != nullptr ? value : "";
  std::uint64_t bytes = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole text has to be one number: "5000000" is taken, while "5MB" stops parsing at the "M"
  // and falls back to the normal threshold. A number too large for 64 bits sets ec and falls back
  // too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return s3sync::kMaxSinglePutBytes;
  }
  // The hook can lower the threshold but not raise it, since a larger file could not go up in a
  // single PUT.
  return std::min(bytes, s3sync::kMaxSinglePutBytes);
}

Status syncNatively(const apitypes::DatastoreInfo &datastore, const SyncFlags &flags,
                    const std::string &localDir, const std::string &prefix,
                    cmdline::CommandRun &run) {
  std::mutex progressLock; // the upload workers report at the same time
  s3sync::SyncOptions sync;
  sync.deleteMissing = flags.deleteMissing;
  // Capped while still 64 bits wide and narrowed afterwards: --workers 4000 gives 256, whereas a
  // huge value narrowed first could turn into an unrelated number.
  sync.workers = static_cast<int>(std::min(flags.workers, kMaxWorkers));
  sync.multipartThreshold = multipartThreshold();
  // Holds references to `run` and to the local mutex, so it must not be called after this function
  // returns. The lock keeps the lines of parallel workers from mixing and guards the shared error
  // stream.
  sync.progress = [&run, &progressLock](std::string_view action, const std::string &key) {
    std::lock_guard lock(progressLock);
    fmt::print(run.err, "{:<7} {}\n", action, text::terminalSafe(key)); // a name from S3
  };
  const s3sync::SyncResult result =
      s3sync::Sync(s3ClientFor(datastore), cmdContext(run), localDir, prefix, sync);
  // A failed sync returns here, so the summary below is printed only for a complete run. Progress
  // lines already written to run.err stay visible.
  VANTOR_TRY(result.status);
  const s3sync::Stats &stats = result.stats;
  return writeText(run.out,
                   fmt::format("synced: {} hochgeladen ({:.1f} MiB), {} unverändert, {} gelöscht\n",
                               stats.uploaded, static_cast<double>(stats.bytes) / kMiB,
                               stats.skipped, stats.deleted));
}

Status runSync(const RootOptions &options, const SyncFlags &flags, cmdline::CommandRun &run) {
  const std::string &localDir = run.args[0];
  // The prefix is optional, and both an absent one and "/" end up as the empty string, which
  // addresses the bucket without a prefix. "datasets/firmen-fakt/" loses its last slash, so
  // rclone's destination does not end in one.
  const std::string prefix = run.args.size() > 1 ? trimSlashes(run.args[1]) : "";
  VANTOR_TRY_ASSIGN(apitypes::DatastoreInfo datastore, fetchDatastore(options, run));
  if (!flags.native) {
    // With --native the lookup is skipped without a message. Otherwise the note about the built-in
    // engine appears only when no rclone was found; an rclone that starts and then fails is not
    // followed by a second attempt with the other engine.
    if (auto rclone = files::lookPath("rclone")) {
      return syncViaRclone(*rclone, datastore, flags, localDir, prefix, run);
    }
    fmt::print(run.err, "rclone not found - using the built-in engine\n");
  }
  return syncNatively(datastore, flags, localDir, prefix, run);
}

std::unique_ptr<cmdline::Command> newDataSyncCommand(RootOptions &options) {
  // Shared ownership keeps the flags alive after this function returns: the flag set holds raw
  // pointers into them, and the run handler captures the shared pointer.
  auto flags = std::make_shared<SyncFlags>();
  auto command = std::make_unique<cmdline::Command>();
  command->use = "sync LOCAL_DIR [REMOTE_PREFIX]";
  command->shortHelp = "Sync a local directory into the datastore (only deltas)";
  command->longHelp = kSyncLong;
  command->validateArgs = cmdline::args::range(1, 2);
  command->flags().addBool(&flags->deleteMissing, "delete", "", false,
                           "remove remote files that vanished locally");
  command->flags().addBool(&flags->native, "native", "", false,
                           "force the built-in engine (skip rclone)");
  command->flags().addInt64(&flags->workers, "workers", "", kDefaultWorkers,
                            "parallel uploads (built-in engine)");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runSync(options, *flags, run);
  };
  return command;
}

Status runList(const RootOptions &options, cmdline::CommandRun &run) {
  // Uses the prefix rule of the sync library and not trimSlashes. Without an argument an empty
  // prefix goes in.
  const std::string prefix = s3sync::normalizePrefix(run.args.empty() ? "" : run.args[0]);
  VANTOR_TRY_ASSIGN(s3sync::Client client, datastoreClient(options, run));
  VANTOR_TRY_ASSIGN(std::vector<s3sync::Object> objects, client.List(cmdContext(run), prefix));
  std::vector<TableRow> rows;
  rows.reserve(objects.size());
  for (const s3sync::Object &object : objects) {
    rows.push_back(
        {object.key, fmt::format("{:.1f} MiB", static_cast<double>(object.size) / kMiB)});
  }
  return renderTable(run.out, {"KEY", "SIZE"}, rows, -1);
}

std::unique_ptr<cmdline::Command> newDataLsCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "ls [PREFIX]";
  command->shortHelp = "List datastore objects";
  command->validateArgs = requireAtMostOneArg;
  command->run = [&options](cmdline::CommandRun &run) { return runList(options, run); };
  return command;
}

Status runRemove(const RootOptions &options, bool yes, cmdline::CommandRun &run) {
  const std::string &key = run.args[0];
  // Asks before the credentials are fetched, so a refused deletion makes no API call.
  VANTOR_TRY(confirmTeardown(yes, fmt::format("delete {} from the datastore", text::quote(key)),
                             cmdContext(run)));
  VANTOR_TRY_ASSIGN(s3sync::Client client, datastoreClient(options, run));
  // The key is passed on exactly as typed, without trimming slashes, because a slash at either end
  // can be part of an S3 key.
  VANTOR_TRY(client.Delete(cmdContext(run), key));
  return writeText(run.out, fmt::format("deleted {}\n", key));
}

std::unique_ptr<cmdline::Command> newDataRmCommand(RootOptions &options) {
  // Starts as false and is shared with the run handler for the same lifetime reason as the flags
  // of sync.
  auto yes = std::make_shared<bool>(false);
  auto command = std::make_unique<cmdline::Command>();
  command->use = "rm KEY";
  command->shortHelp = "Delete one datastore object";
  command->validateArgs = requireOneArg;
  command->flags().addBool(yes.get(), "yes", "", false, "confirm the deletion");
  command->run = [&options, yes](cmdline::CommandRun &run) {
    return runRemove(options, *yes, run);
  };
  return command;
}

Status runEnv(const RootOptions &options, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(apitypes::DatastoreInfo datastore, fetchDatastore(options, run));
  // Collected in full before anything is written, so a failed fetch leaves eval with no partial
  // set of exports.
  std::string exports;
  // Every value that comes from the datastore record passes through shellQuote here. Names are
  // inserted unquoted and so have to be valid shell identifiers.
  auto add = [&exports](std::string_view name, std::string_view value) {
    exports += fmt::format("export {}={}\n", name, shellQuote(value));
  };
  add("AWS_ACCESS_KEY_ID", datastore.accessKey);
  add("AWS_SECRET_ACCESS_KEY", datastore.secretKey);
  add("AWS_ENDPOINT_URL", datastore.endpoint);
  exports += "export AWS_S3_FORCE_PATH_STYLE=true\n";
  add("VANTOR_DATASTORE_BUCKET", datastore.bucket);
  // Reuses the variables that sync hands to rclone, so a "vantor:" remote used from the shell has
  // the same definition as the one used by sync.
  for (const auto &[name, value] : rcloneRemoteVariables(datastore))
    add(name, value);
  VANTOR_TRY(writeOutput(run.out, exports));
  // Goes to the error stream because eval would otherwise run the sentence as a command. It
  // follows the write, so it does not appear when the exports could not be written.
  fmt::print(run.err, "Hinweis: Credentials sind jetzt in deiner Shell sichtbar; Rotation nach "
                      "Leak über die vantor-Backend-UI.\n");
  return {};
}

std::unique_ptr<cmdline::Command> newDataEnvCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "env";
  command->shortHelp = "Print datastore credentials as shell exports (s3cmd/aws/rclone)";
  command->longHelp = kEnvLong;
  command->validateArgs = cmdline::args::none();
  command->run = [&options](cmdline::CommandRun &run) { return runEnv(options, run); };
  return command;
}

} // namespace

std::string shellQuote(std::string_view value) {
  // Quoting comes first: were "$" escaped beforehand, the quoting would double the added
  // backslash. With this order a$b becomes "a\$b", quotes included.
  const std::string quoted = text::quote(value);
  std::string out;
  out.reserve(quoted.size());
  for (char c : quoted) {
    // Inside double quotes a shell would still expand these; %q leaves them bare.
    if (c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

std::unique_ptr<cmdline::Command> newDataCommand(RootOptions &options) {
  auto group = std::make_unique<cmdline::Command>();
  group->use = "data";
  group->shortHelp = "Training data in your tenant datastore (rsync semantics)";
  group->longHelp = kDataLong;
  group->add(newDataSyncCommand(options));
  group->add(newDataLsCommand(options));
  group->add(newDataRmCommand(options));
  group->add(newDataEnvCommand(options));
  return group;
}

} // namespace vantor::cli
