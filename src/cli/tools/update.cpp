/*
 * Compares this client's version with the one the control plane reports and, when they differ or a
 * re-install is forced, swaps the running executable for the server's build. runUpdate fills one
 * UpdateResult step by step: versions and path first, then the artifact from hostArtifact, and the
 * action once the outcome is known. Check mode leaves after the artifact lookup; otherwise
 * confirmUpdate has to agree, unless --yes was given, before Apply runs. Each ending that is not a
 * failure goes through printUpdate, which chooses between structured output and plain lines.
 */
#include "cli/tools/update.h"

#include "apitypes/json_codec.h"
#include "base/terminal_text.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/state.h"
#include "cli/kit/style.h"
#include "cli/tools/version.h"
#include "http/url.h"
#include "selfupdate/apply.h"
#include "selfupdate/executable.h"
#include "selfupdate/pick.h"
#include "selfupdate/platform.h"
#include "term/confirm.h"

#include <fmt/ostream.h>

namespace vantor::cli {

namespace {

constexpr const char *kUpdateLong =
    "update replaces this binary with the client that matches the control plane.\n"
    "\n"
    "The server ships its own client, so its build is the reference: a newer client is a\n"
    "skew too and is brought back in line. The binary is fetched from the same server,\n"
    "verified against the published SHA256 and its size, started once to see that it\n"
    "runs on this machine and reports its version, and renamed into place next to the\n"
    "old one; nothing else on the machine is touched.\n"
    "\n"
    "For automation:\n"
    "  vantor update --check   exits 0 when current, 10 when an update is available, 1 on error\n"
    "  vantor update --yes     installs without asking and needs no terminal\n"
    "Both honour -o json|yaml.";

constexpr auto kDownloadTimeLimit = std::chrono::minutes(10);
// Differs from 0 and 1 so that scripts can tell an available update from an error. The long help
// and the help of --check spell the number out as text, so all three have to change together.
constexpr int kUpdateAvailableExitCode = 10;
constexpr double kMiB = 1024.0 * 1024.0;

// --check wins over --yes, because runUpdate returns before it looks at yes. With --check, force
// only adds the artifact lookup and does not change the exit code.
struct UpdateFlags {
  bool check = false;
  bool yes = false;
  bool force = false;
};

// Puts the context in front of the cause's text and keeps the cause itself attached. The text is
// built in a statement of its own because the next one moves the cause away.
std::unexpected<Error> wrapped(std::string message, Error cause) {
  message = fmt::format("{}: {}", message, cause.message());
  return fail(Error::wrap(std::move(message), std::move(cause)));
}

// The line that tells what happened (or, in check mode, what could happen).
std::string outcomeLines(const UpdateResult &result) {
  if (result.action == "updated") {
    return fmt::format("updated: {} -> {} - run 'vantor version' to confirm\n", result.client,
                       result.server);
  }
  if (result.action == "cancelled") return "cancelled: binary unchanged\n";
  // Covers the action "none" and, in check mode, matching versions. Under --check --force with
  // equal versions the answer is therefore still "up to date", even though an artifact was looked
  // up.
  if (!result.action.empty() || !result.updateAvailable) {
    return "up to date: this client matches the control plane\n";
  }
  std::string available = "update available\n";
  // Check mode can get here without an artifact when the lookup failed, and then the line names no
  // file. With one, a size of 15728640 bytes prints as 15.0 MiB.
  if (result.artifact) {
    available = fmt::format("update available: {} ({:.1f} MiB)\n", result.artifact->name,
                            static_cast<double>(result.artifact->size) / kMiB);
  }
  return available + "run 'vantor update' to install it\n";
}

Status runUpdate(RootOptions &options, const UpdateFlags &flags, cmdline::CommandRun &run) {
  VANTOR_TRY_ASSIGN(client::ClientPtr api, options.client());
  const Context ctx = cmdContext(run);
  auto info = api->Version(ctx);
  if (!info)
    return wrapped(fmt::format("asking {} for its version", http::redactUrl(api->Server())),
                   info.error());
  auto path = selfupdate::ExecutablePath();
  if (!path) return wrapped("locating the running binary", path.error());
  selfupdate::CleanupOld(*path);

  UpdateResult result;
  result.client = options.version;
  result.server = info->version;
  // The result is printed, so it holds the redacted URL; the state entry and the https test below
  // use the URL as the client has it.
  result.serverUrl = http::redactUrl(api->Server());
  result.updateAvailable = !sameVersion(options.version, info->version);
  result.path = *path;
  // Recorded before the outcome is known, so the version is remembered even if the update is
  // declined or fails later.
  rememberServerVersion(api->Server(), info->version);

  // Forcing does not touch updateAvailable, so the report still tells whether the versions really
  // differ.
  const bool wanted = result.updateAvailable || flags.force;
  if (wanted) {
    auto artifact = hostArtifact(ctx, *api);
    if (artifact) {
      result.artifact = std::move(*artifact);
    } else if (flags.check) {
      // A missing build does not spoil the answer to "is there an update", so check mode only
      // notes it, on the error stream, where it cannot mix with JSON or YAML on standard output.
      fmt::print(run.err, "note: {}\n", text::terminalSafe(fmt::format("{}", artifact.error())));
    } else {
      // Without an artifact there is nothing to install. Returning here is also what guarantees
      // that the artifact is set when Apply dereferences it.
      return fail(artifact.error());
    }
  }

  if (flags.check) {
    VANTOR_TRY(printUpdate(options, run.out, result));
    // The result is printed first, so a script gets both the report and the exit code.
    if (result.updateAvailable) return fail(exitError(kUpdateAvailableExitCode));
    return {};
  }
  if (!wanted) {
    result.action = "none";
    return printUpdate(options, run.out, result);
  }
  if (!flags.yes) {
    VANTOR_TRY_ASSIGN(const bool confirmed, confirmUpdate(result, run.err, ctx));
    if (!confirmed) {
      result.action = "cancelled";
      return printUpdate(options, run.out, result);
    }
  }
  // A server reached over https hands out nothing that may travel in the clear.
  const selfupdate::WebClient web{kDownloadTimeLimit,
                                  text::hasPrefix(text::toLower(api->Server()), "https://")};
  // Apply is given the error stream, which keeps standard output for the result. If it fails, the
  // error is returned and no result is printed; "updated" is set only after it succeeded.
  VANTOR_TRY(selfupdate::Apply(ctx, web, result.path, run.err, *result.artifact));
  result.action = "updated";
  return printUpdate(options, run.out, result);
}

} // namespace

Result<apitypes::CLIArtifact> hostArtifact(const Context &ctx, const client::Client &client) {
  auto release = client.Release(ctx);
  if (!release) {
    return wrapped(fmt::format("listing the CLI binaries of {}", http::redactUrl(client.Server())),
                   release.error());
  }
  // Errors of Pick pass through as they are, while a failed listing is wrapped with the server it
  // came from.
  return selfupdate::Pick(*release, selfupdate::hostOS(), selfupdate::hostArch());
}

Result<bool> confirmUpdate(const UpdateResult &result, std::ostream &err, const Context &ctx) {
  // This is an error and not a plain false, since false would end an unattended run successfully
  // as "cancelled".
  if (!isTTY()) {
    return failf("update {} -> {} available, but there is no terminal to confirm on - re-run "
                 "with --yes",
                 result.client, result.server);
  }
  const std::string artifactName = result.artifact ? result.artifact->name : "";
  const term::ConfirmPrompt prompt{
      fmt::format("Update {} -> {} installieren ({})?", result.client, result.server, artifactName),
      "Ja, updaten", "Abbrechen", false};
  // The executable that would be replaced, shown above the question.
  fmt::print(err, "{}\n", result.path);
  // runConfirm is not given this stream, so anything still buffered in it has to be written out
  // before the question appears.
  err.flush();
  VANTOR_TRY_ASSIGN(const term::ConfirmAnswer answer, term::runConfirm(prompt, ctx));
  // Breaking off the prompt makes the command fail, whereas answering no returns false and ends it
  // normally with "cancelled".
  if (answer == term::ConfirmAnswer::Aborted) return fail("abgebrochen");
  return answer == term::ConfirmAnswer::Yes;
}

Status printUpdate(const RootOptions &options, std::ostream &out, const UpdateResult &result) {
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, out, result));
  // False means that the chosen format is not a structured one and nothing has been written yet,
  // so the text form follows.
  if (printed) return {};
  return writeText(out,
                   fmt::format("client: {}\nserver: {} ({})\npath:   {}\n{}", result.client,
                               result.server, result.serverUrl, result.path, outcomeLines(result)));
}

std::unique_ptr<cmdline::Command> newUpdateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  // The flag set keeps raw pointers to these fields after this function returns. The run callback
  // shares ownership, which keeps them alive as long as the command can run; options is only
  // referenced and has to outlive the command.
  auto flags = std::make_shared<UpdateFlags>();
  command->use = "update";
  command->shortHelp = "Update this CLI to the build the control plane hands out";
  command->longHelp = kUpdateLong;
  command->validateArgs = cmdline::args::none();
  command->flags().addBool(&flags->check, "check", "", false,
                           "only check (writes nothing); exit 10 if an update is available");
  command->flags().addBool(&flags->yes, "yes", "", false,
                           "install without asking (for automation and non-terminals)");
  command->flags().addBool(&flags->force, "force", "", false,
                           "re-install even when the versions already match");
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runUpdate(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
