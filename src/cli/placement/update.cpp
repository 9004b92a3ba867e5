/*
 * Turns the words and flags of an update command into one patch and sends it in a single call. A
 * patch field left unset keeps the current value, while one set to an empty list clears it, so the
 * helpers take care to fill only what was asked for. runUpdate checks the combinations, lets each
 * apply function fill its part, refuses an empty patch, and after the call prints the result and
 * hands over to the wait. The image check takes an early path of its own and sends no patch.
 */
#include "cli/placement/update.h"

#include "apitypes/placement.h"
#include "base/text.h"
#include "cli/kit/output.h"
#include "cli/kit/placement_wait.h"
#include "cli/kit/record_text.h"
#include "cli/kit/serving_flags.h"
#include "cli/placement/flags.h"

#include <fmt/ostream.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

namespace {

using apitypes::Placement;
using apitypes::PlacementPatch;

// The values alone do not always show whether a flag was given: 0 replicas and an empty env list
// are also the defaults. Where that matters the code asks flagChanged; teams and the window times
// are judged by being non-empty.
struct UpdateFlags {
  std::vector<std::string> teams;
  std::string visibility;
  bool clearTeams = false;
  std::string start;
  std::string end;
  bool standing = false;
  std::string image;
  bool imageLatest = false;
  bool checkImage = false;
  std::string imagePolicy;
  std::vector<std::string> env;
  std::vector<std::string> command;
  std::int32_t replicas = 0;
  std::string flavor;
  Duration startupDeadline{};
  std::string idle;
  WaitFlags wait;
};

// The run's words split at "--".
struct Words {
  std::vector<std::string> positional;
  std::vector<std::string> engineArgs;
  // Tells a bare "--" from none at all: with nothing after it, engineArgs is empty but still
  // replaces the current arguments.
  bool dash = false;
};

const char *kUpdateLong =
    R"(Change a placement in place, without recreating it:

  vantor placement update my-qwen --team research --team ops
  vantor placement update my-qwen --start 2026-09-01T18:00:00Z --end 2026-09-03T18:00:00Z
  vantor placement update my-qwen --standing              # drop the booked window
  vantor placement update my-qwen --clear-teams           # drop all extra team grants
  vantor placement update my-qwen --image vllm/vllm-openai:v0.24.0
  vantor placement update my-qwen --check-image           # does the tag name a new image?
  vantor placement update my-qwen --image-latest          # take what the tag names today
  vantor placement update my-qwen --image-policy track
  vantor placement update my-qwen -- --max-model-len=65536
  vantor placement update my-qwen --env HF_HUB_OFFLINE=1
  vantor placement update my-qwen --replicas 2
  vantor placement update my-qwen --flavor r9700-1

--image takes a tag or a digest. A tag is resolved once, now, to the digest it names; the
placement runs that digest and remembers the tag, so a new push changes nothing until you
take it with --image-latest. --image-policy track makes placement show tell when the tag
names another image; it never deploys by itself. --check-image asks once and changes
nothing.

--image, engine arguments (after --), --command and --env re-materialize the engine: the
pods restart, the reservation is untouched, and each list replaces the current one entirely.
With one replica the engine is stopped first and started again (expect downtime); with two
or more the pods are replaced one by one.

--replicas changes the reservation and may be refused when the ledger has no room; the
placement then keeps running as before. --flavor books the new size first and then restarts
the engine on it (old and new never run side by side); if refused, the placement keeps
running as it was. Any update of a Failed placement is a new attempt.

Model, served name and secrets are fixed at creation.

--wait stays until the placement is Ready (or Live) again, as placement create --wait does
(--timeout, default 15m; Ctrl-C stops waiting and the change stands).)";

// The flag set keeps pointers into `f`, so `f` must live as long as the command can be parsed or
// run.
void addUpdateFlags(cmdline::Command &command, UpdateFlags &f) {
  auto &flags = command.flags();
  flags.addStringArray(&f.teams, "team", "", {},
                       "workspace-gateway team that should see this model (repeatable; replaces "
                       "the current list)");
  flags.addString(&f.visibility, "visibility", "", "",
                  "tenant or private (switches without a restart)");
  flags.addBool(&f.clearTeams, "clear-teams", "", false, "remove all extra team grants");
  flags.addString(&f.start, "start", "", "", "booked window start (RFC3339), with --end");
  flags.addString(&f.end, "end", "", "", "booked window end (RFC3339), with --start");
  flags.addBool(&f.standing, "standing", "", false,
                "drop the booked window (open-ended placement)");
  flags.addString(&f.image, "image", "", "",
                  "new engine image, tag or digest - a tag is resolved to its digest now "
                  "(restarts the engine)");
  flags.addBool(&f.imageLatest, "image-latest", "", false,
                "take the image the placement's tag names today (restarts the engine if it "
                "changed)");
  flags.addBool(&f.checkImage, "check-image", "", false,
                "ask the registry whether the tag names a new image; changes nothing");
  flags.addString(&f.imagePolicy, "image-policy", "", "",
                  "pinned (default) or track: show reports when the tag names a new image; never "
                  "deploys by itself");
  flags.addStringArray(&f.env, "env", "", {},
                       "environment KEY=VALUE (repeatable; replaces the whole list; --env with no "
                       "value list is not possible - pass all variables)");
  flags.addStringArray(&f.command, "command", "", {},
                       "entrypoint override (repeat per argv element; replaces the current "
                       "command)");
  flags.addInt32(&f.replicas, "replicas", "", 0,
                 "engine instances behind the endpoint (changes the reservation)");
  flags.addString(&f.flavor, "flavor", "", "",
                  "new capacity flavor (books the new size, then restarts the engine on it)");
  flags.addDuration(&f.startupDeadline, "startup-deadline", "", Duration::zero(),
                    "start budget for the next start (minimum 1m)");
  flags.addString(&f.idle, "idle", "", "",
                  "suspend after this long without activity, e.g. 2h (minimum 15m); none switches "
                  "the rule off");
  f.wait.addTo(command);
}

// Example: the words my-qwen and --max-model-len=65536 with argsLenAtDash 1 give one positional
// word and one engine argument. A negative argsLenAtDash means that no "--" was given, and all
// words stay positional.
Words splitWords(const cmdline::CommandRun &run) {
  Words words;
  words.positional = run.args;
  if (run.argsLenAtDash >= 0) {
    // The minimum keeps the iterator within the list should the count exceed the number of words.
    const auto dash = words.positional.begin() +
                      std::min<std::ptrdiff_t>(run.argsLenAtDash, std::ssize(words.positional));
    // Copied before the erase, which destroys these elements and invalidates `dash`.
    words.engineArgs.assign(dash, words.positional.end());
    words.positional.erase(dash, words.positional.end());
    words.dash = true;
  }
  return words;
}

// No flag of this command but `except` was given (the global options are not its own).
bool onlyFlagGiven(const cmdline::Command &command, std::string_view except) {
  return std::ranges::none_of(command.flags().all(), [&](const auto &flag) {
    return flag->name != except && flag->name != "help" && flag->changed();
  });
}

// Asks the server to look at the tag and reports one of four outcomes: no tag, a failed check, a
// new image, or no change. With structured output the record itself is the answer, and the
// branches after it serve the text form only.
Status checkImage(const RootOptions &options, cmdline::CommandRun &run, const std::string &name) {
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  VANTOR_TRY_ASSIGN(const Placement placement, client->CheckPlacementImage(cmdContext(run), name));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, placement));
  if (printed) return {};
  // Points into `placement`, which lives until the function returns. Either optional may be
  // missing, and both cases mean that there is no tag result to show.
  const apitypes::ImageUpdate *update =
      placement.status && placement.status->imageUpdate ? &*placement.status->imageUpdate : nullptr;
  if (update == nullptr) {
    return writeText(run.out,
                     fmt::format("placement {} was ordered by digest - there is no tag to check\n",
                                 text::quote(name)));
  }
  // Looked at before `available`, so that a failed registry lookup is not reported as "nothing to
  // take".
  if (!update->error.empty()) return failf("checking {}: {}", update->tag, update->error);
  if (update->available) {
    return writeText(run.out, fmt::format("{} now names {} (placement runs {}).\nTake it: vantor "
                                          "placement update {} --image-latest\n",
                                          update->tag, update->latest, update->current, name));
  }
  return writeText(
      run.out, fmt::format("{} still names {} - nothing to take\n", update->tag, update->current));
}

// Without either flag `patch.teams` stays unset and the current grants remain.
Status applyTeams(PlacementPatch &patch, const UpdateFlags &f) {
  if (!f.teams.empty() && f.clearTeams)
    return fail("--team and --clear-teams are mutually exclusive");
  if (!f.teams.empty()) patch.teams = f.teams;
  // An empty list that is set, unlike an unset field, asks for the removal of all extra teams.
  if (f.clearTeams) patch.teams = std::vector<std::string>{};
  return {};
}

// Used for both ends of the window; `flag` only puts the right option name in the message, as in
// "--start: ... (want RFC3339)". The parse error is wrapped, so its cause stays attached.
Result<Timestamp> parseWindowEnd(std::string_view flag, const std::string &value) {
  auto parsed = parseRFC3339(value);
  if (!parsed) {
    return fail(Error::wrap(fmt::format("--{}: {} (want RFC3339)", flag, parsed.error().message()),
                            parsed.error()));
  }
  return *parsed;
}

// Leaves the schedule unset when no window flag has a value, sets an empty one for --standing, and
// otherwise sets both times. The patch is written only after both times have parsed, so a bad
// --end leaves no half-filled window behind.
Status applyWindow(PlacementPatch &patch, const UpdateFlags &f) {
  if (f.standing && (!f.start.empty() || !f.end.empty()))
    return fail("--standing and --start/--end are mutually exclusive");
  if (f.standing) {
    patch.schedule = apitypes::Schedule{}; // no start, no end: the server drops the window
    return {};
  }
  // True when exactly one of the two is empty, so after this line testing `start` alone is enough
  // to know that neither was given.
  if (f.start.empty() != f.end.empty()) return fail("--start and --end must be given together");
  if (f.start.empty()) return {};
  apitypes::Schedule schedule;
  VANTOR_TRY_ASSIGN(schedule.startTime, parseWindowEnd("start", f.start));
  VANTOR_TRY_ASSIGN(schedule.endTime, parseWindowEnd("end", f.end));
  patch.schedule = schedule;
  return {};
}

// The tag the placement was ordered by, for the server to resolve again.
Result<std::string> currentTag(const client::Client &client, const Context &ctx,
                               const std::string &name) {
  // Costs one read before the update. The tag it yields is then used just like a value of --image,
  // including the warning about "latest".
  VANTOR_TRY_ASSIGN(const Placement placement, client.GetPlacement(ctx, name));
  if (!placement.serving || placement.serving->imageTag.empty()) {
    return failf("placement {} was ordered by digest - there is no tag to follow; pass --image",
                 text::quote(name));
  }
  return placement.serving->imageTag;
}

// The engine changes, when any engine flag or "--" was given.
Status applyEngine(PlacementPatch &patch, const UpdateFlags &f, const cmdline::Command &command,
                   const Words &words, const std::optional<std::string> &image, std::ostream &err) {
  // Asks whether the flags were given, not what they hold, so an explicitly empty value still
  // counts as a change.
  const bool engineGiven = command.flagChanged("image") || command.flagChanged("image-policy") ||
                           command.flagChanged("env") || command.flagChanged("command") ||
                           f.imageLatest || words.dash;
  // Returning early matters: a serving patch that is set but empty would pass changesSomething as
  // a real change.
  if (!engineGiven) return {};
  apitypes::ServingPatch serving;
  // Set for --image as well as --image-latest; runUpdate has already refused the two together.
  if (image) {
    warnLatestTag(*image, err);
    serving.image = *image;
  }
  if (command.flagChanged("image-policy")) serving.imagePolicy = f.imagePolicy;
  if (command.flagChanged("env")) {
    // A malformed variable ends the function before `patch.serving` is assigned, so the patch
    // stays as it was.
    VANTOR_TRY_ASSIGN(serving.env, parseEnv(f.env));
  }
  if (command.flagChanged("command")) serving.command = f.command;
  // Depends on the dash and not on the words after it, so "update my-qwen --" sends an empty
  // argument list.
  if (words.dash) serving.args = words.engineArgs;
  patch.serving = std::move(serving);
  return {};
}

// Replicas, visibility, flavor, start budget and idle rule, each when given.
Status applyScalars(PlacementPatch &patch, const UpdateFlags &f, const cmdline::Command &command) {
  // flagChanged is needed because 0 is the default as well as a value a user can type; "--replicas
  // 0" is passed on rather than ignored.
  if (command.flagChanged("replicas")) patch.replicas = f.replicas;
  if (command.flagChanged("visibility")) patch.visibility = f.visibility;
  if (command.flagChanged("flavor")) patch.flavor = f.flavor;
  if (command.flagChanged("startup-deadline")) {
    // The conversion can refuse the duration, which ends the update before anything is sent.
    VANTOR_TRY_ASSIGN(patch.startupDeadlineSeconds, deadlineSeconds(f.startupDeadline));
  }
  if (command.flagChanged("idle")) patch.idlePolicy = idlePolicyFromFlag(f.idle);
  return {};
}

// Tests whether the fields are set, not what they contain, so --clear-teams counts although its
// list is empty. A new patch field has to be added here too, or an update that sets only that
// field is refused as "nothing to change".
bool changesSomething(const PlacementPatch &patch) {
  return patch.teams || patch.schedule || patch.serving || patch.replicas || patch.visibility ||
         patch.flavor || patch.startupDeadlineSeconds || patch.idlePolicy;
}

// Checks that need no server come first where possible, and the single UpdatePlacement call comes
// after all parts of the patch have been filled. An error in any flag therefore leaves the
// placement unchanged, even when --image-latest has already read it.
Status runUpdate(const RootOptions &options, const UpdateFlags &f, cmdline::CommandRun &run) {
  const cmdline::Command &command = run.command;
  VANTOR_TRY(f.wait.check(command));
  const Words words = splitWords(run);
  // Handled before the other rules, because the check must not be mixed with a change: a further
  // flag of this command, a "--" or a missing name is refused rather than ignored.
  if (f.checkImage) {
    if (!words.dash && words.positional.size() == 1 && onlyFlagGiven(command, "check-image"))
      return checkImage(options, run, words.positional.front());
    return fail("--check-image only asks - pass it alone with NAME");
  }
  if (f.imageLatest && command.flagChanged("image"))
    return fail("--image and --image-latest are mutually exclusive");
  // Counted here because the command accepts any words; only after the split is it known which of
  // them are names and which belong to the engine.
  if (words.positional.size() != 1)
    return fail("exactly one NAME argument (engine arguments go after --)");
  const std::string &name = words.positional.front();

  PlacementPatch patch;
  // Teams and window depend on the flags alone, so their mistakes are reported before a client is
  // created.
  VANTOR_TRY(applyTeams(patch, f));
  VANTOR_TRY(applyWindow(patch, f));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  const Context ctx = cmdContext(run);

  // Stays empty when neither image flag was given, in which case applyEngine leaves the image out
  // of the patch.
  std::optional<std::string> image;
  if (command.flagChanged("image")) image = f.image;
  if (f.imageLatest) {
    VANTOR_TRY_ASSIGN(image, currentTag(*client, ctx, name));
  }
  VANTOR_TRY(applyEngine(patch, f, command, words, image, run.err));
  VANTOR_TRY(applyScalars(patch, f, command));
  // Reached with only wait flags, for example, since those describe what happens after the update
  // and fill no patch field.
  if (!changesSomething(patch)) {
    return fail("nothing to change: pass --team/--clear-teams, --visibility, "
                "--start/--end/--standing, --image/--image-latest/--image-policy/--env/--command/"
                "-- ARGS, --replicas, --flavor, --startup-deadline or --idle");
  }

  VANTOR_TRY_ASSIGN(const Placement updated, client->UpdatePlacement(ctx, name, patch));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, updated));
  // The text line is left out after structured output, so that standard output holds nothing but
  // the record at this point.
  if (!printed) {
    VANTOR_TRY(writeText(run.out, fmt::format("placement {} updated (phase: {})\n",
                                              text::quote(updated.name), phaseOf(updated))));
  }
  // Follows both output forms. The update has been accepted by now, so a wait that fails or is
  // interrupted does not take it back.
  return waitAfterOrder(options, run, f.wait, *client, {updated.name});
}

// A reference pinned by digest: "@sha256:" and 64 lower-case hex digits at its end.
bool isDigestReference(std::string_view image) {
  constexpr std::string_view kMarker = "@sha256:";
  constexpr std::size_t kHexDigits = 64;
  // The marker has 8 characters and the digest 64, so anything under 72 cannot match; without this
  // test the subtractions below would wrap around for short text.
  if (image.size() < kMarker.size() + kHexDigits) return false;
  const std::string_view hex = image.substr(image.size() - kHexDigits);
  const std::string_view marker =
      image.substr(image.size() - kHexDigits - kMarker.size(), kMarker.size());
  // The marker must stand directly before the last 64 characters. With 65 digits the 8 characters
  // before them would be "sha256:" and one digit, which does not match. Upper-case digits are
  // refused too.
  return marker == kMarker && std::ranges::all_of(hex, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

} // namespace

// Warns when the image names "latest", either in words or by leaving the tag out, and only writes
// to `err`: the update goes on. An image pinned by digest cannot move, so it returns at once.
void warnLatestTag(std::string_view image, std::ostream &err) {
  if (isDigestReference(image)) return;
  // Without an '@' find returns npos and the whole text is kept. Text after an '@' that is no full
  // digest is cut off here, so such an image does not count as untagged below.
  std::string_view repository = image.substr(0, image.find('@'));
  const auto colon = repository.rfind(':');
  const auto slash = repository.rfind('/');
  // A colon starts a tag only after the last slash; before it, the colon belongs to a port. In
  // "host:5000/engine" the colon is at 4 and the slash at 9, so nothing is cut and the image
  // counts as untagged. In "vllm/vllm-openai:v0.24.0" the tag is removed.
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash))
    repository = repository.substr(0, colon);
  // If nothing was cut off, the image has neither tag nor '@' part, which means "latest" by
  // convention.
  if (repository == image || text::hasSuffix(image, ":latest")) {
    fmt::print(err,
               "warning: {} means the tag \"latest\" - it is resolved to today's digest and "
               "pinned; prefer a version tag\n",
               image);
  }
}

std::unique_ptr<cmdline::Command> newPlacementUpdateCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "update NAME [flags] [-- ENGINE ARGS...]";
  command->shortHelp = "Change schedule, teams, engine, flavor or replicas of a placement in place";
  command->longHelp = kUpdateLong;
  // Accepts any number of words, because engine arguments after "--" arrive in the same list;
  // runUpdate does the counting.
  command->validateArgs = cmdline::args::any();
  // Owned jointly with the run function, which keeps the flag values alive after this function
  // returns. `options` is captured by reference and must outlive the command.
  auto flags = std::make_shared<UpdateFlags>();
  addUpdateFlags(*command, *flags);
  command->run = [&options, flags](cmdline::CommandRun &run) {
    return runUpdate(options, *flags, run);
  };
  return command;
}

} // namespace vantor::cli
