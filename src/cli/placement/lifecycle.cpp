// Tearing a placement down and the lifecycle actions: suspend, resume, restart, roll back.
#include "base/text.h"
#include "cli/kit/args.h"
#include "cli/kit/confirm.h"
#include "cli/kit/output.h"
#include "cli/kit/placement_wait.h"
#include "cli/placement/placement.h"

#include <fmt/format.h>

#include <functional>
#include <memory>

namespace vantor::cli {

namespace {

using apitypes::Placement;

// One call on the named placement that returns the placement as it is now.
using PlacementAction =
    std::function<Result<Placement>(const client::Client &, const Context &, std::string_view)>;
// The sentence for people when no structured output was asked for.
using Sentence = std::function<std::string(const Placement &)>;

// `wait` is null for actions that take no --wait.
Status runAction(const RootOptions &options, cmdline::CommandRun &run,
                 const PlacementAction &action, const Sentence &sentence, const WaitFlags *wait) {
  // Bad wait flags have to stop the command here, before the action changes the placement on the
  // server.
  if (wait != nullptr) VANTOR_TRY(wait->check(run.command));
  VANTOR_TRY_ASSIGN(const client::ClientPtr client, options.client());
  // Taking the first argument relies on requireOneArg, which actionCommand sets as the argument
  // check.
  VANTOR_TRY_ASSIGN(const Placement placement, action(*client, cmdContext(run), run.args.front()));
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, run.out, placement));
  // The sentence is built only when no record was printed, so the two never appear together.
  // writeText adds no line break, which is why the sentences end with their own.
  if (!printed) VANTOR_TRY(writeText(run.out, sentence(placement)));
  // Without wait flags the command ends once the server has answered, even if the change itself is
  // still under way.
  if (wait == nullptr) return {};
  // Starts after the answer has been printed and follows the name the server returned, using the
  // same client.
  return waitAfterOrder(options, run, *wait, *client, {placement.name});
}

// An action command; with `waits` it takes --wait and --timeout.
std::unique_ptr<cmdline::Command> actionCommand(RootOptions &options, std::string use,
                                                std::string shortHelp, std::string longHelp,
                                                PlacementAction action, Sentence sentence,
                                                bool waits = false) {
  // Gives rollback, restart, suspend and resume one shared shape: they differ in their texts, the
  // client call, the sentence and whether they can wait, while the order of steps lives in
  // runAction.
  auto command = std::make_unique<cmdline::Command>();
  command->use = std::move(use);
  command->shortHelp = std::move(shortHelp);
  command->longHelp = std::move(longHelp);
  command->validateArgs = requireOneArg;
  // Stays null unless waits is set, and runAction reads null as "no waiting". The action holds a
  // share of the object, so it outlives this function and is still there when the parser writes
  // the flags into it.
  std::shared_ptr<WaitFlags> wait;
  if (waits) {
    wait = std::make_shared<WaitFlags>();
    wait->addTo(*command);
  }
  // The call and the sentence move into the action, but options stays a reference and has to
  // outlive the command.
  command->run = [&options, action = std::move(action), sentence = std::move(sentence),
                  wait](cmdline::CommandRun &run) {
    return runAction(options, run, action, sentence, wait.get());
  };
  return command;
}

// Shared by suspend and resume. The phase is the one in the server's answer, so it may still be
// the old one while the state text already tells what is coming; a missing phase shows as a dash.
std::string stateSentence(const Placement &placement, std::string_view state) {
  return fmt::format("placement {} {} (phase: {})\n", text::quote(placement.name), state,
                     phaseOf(placement));
}

const char *kRollbackLong =
    R"(Sets the engine image back to the one the placement ran before its last image change
(status.previousImage). Rolling back twice returns to where you were. The engine restarts as
on any image update. The registry decides whether that image still exists: if it was deleted
there (retention), the answer says so and nothing changes.)";

const char *kRestartLong =
    R"(Recreates the engine pods. The capacity stays booked; image, arguments, name, alias and
keys stay as they are. Use it when an engine hangs or should re-read something it reads only
at start. The restart takes as long as an engine start - watch it with
"vantor placement show NAME", or pass --wait to stay until it is Ready again (--timeout,
default 15m). A suspended placement has nothing to restart: resume it instead.)";

const char *kSuspendLong =
    R"(Sets desiredState Suspended. The pod is removed and the capacity goes back to the pool: no
GPU hours from then on. The placement, its name and its workspace volume stay. Resume books
capacity again (it may have to wait if the flavor has filled up meanwhile).)";

const char *kResumeLong =
    "Sets desiredState Running: the placement books its flavor again and\n"
    "starts the container; the workspace volume is mounted as before.\n"
    "--wait stays until it is Ready (--timeout, default 15m; Ctrl-C stops waiting).";

// Deleting does not use runAction, because it asks for confirmation first and has no placement
// record to show afterwards. The name is a reference into run.args, which lasts for the whole
// call, so the lambda can capture it.
Status runDelete(const RootOptions &options, bool yes, cmdline::CommandRun &run) {
  const std::string &name = run.args.front();
  // Hands over the warning, the deleting call and the closing sentence; confirmAndTearDown decides
  // when each is used. Both texts are built before the call is made.
  return confirmAndTearDown(
      options, yes, run,
      fmt::format("deleting {} tears the serving instance down", text::quote(name)),
      [&](const client::Client &client, const Context &ctx) {
        return client.DeletePlacement(ctx, name);
      },
      fmt::format("placement {} deleted\n", text::quote(name)));
}

} // namespace

// The value of the confirmation flag arrives as yes and is passed on unchanged to runDelete.
std::unique_ptr<cmdline::Command> newPlacementDeleteCommand(RootOptions &options) {
  return newConfirmedDeleteCommand(
      "Tear a placement down", "confirm the teardown",
      [&options](bool yes, cmdline::CommandRun &run) { return runDelete(options, yes, run); });
}

// Takes no wait flags, since the last argument of actionCommand is left at false; the command
// returns with the server's answer.
std::unique_ptr<cmdline::Command> newPlacementRollbackCommand(RootOptions &options) {
  return actionCommand(
      options, "rollback NAME",
      "Go back to the image the placement ran before its last image change", kRollbackLong,
      [](const client::Client &c, const Context &ctx, std::string_view name) {
        return c.RollbackPlacement(ctx, name);
      },
      [](const Placement &p) {
        // A placement may come back without an engine block, so it is tested before the image is
        // read; the image is then left blank in the sentence.
        return fmt::format("placement {} rolled back to {} (phase: {})\n", text::quote(p.name),
                           p.serving ? p.serving->image : std::string(), phaseOf(p));
      });
}

std::unique_ptr<cmdline::Command> newPlacementRestartCommand(RootOptions &options) {
  return actionCommand(
      options, "restart NAME",
      "Restart the placement's engine (same capacity, image, name and keys)", kRestartLong,
      [](const client::Client &c, const Context &ctx, std::string_view name) {
        return c.RestartPlacement(ctx, name);
      },
      [](const Placement &p) {
        // The name appears twice on purpose: quoted for reading, then bare so that the suggested
        // command can be copied as it stands.
        return fmt::format("placement {} restarting; watch with vantor placement show {}\n",
                           text::quote(p.name), p.name);
      },
      /*waits=*/true);
}

// Reports that suspending has begun and returns without waiting for the pod to go, as no wait
// flags are registered.
std::unique_ptr<cmdline::Command> newPlacementSuspendCommand(RootOptions &options) {
  return actionCommand(
      options, "suspend NAME", "Suspend a placement: pod gone, capacity given back, workspace kept",
      kSuspendLong,
      [](const client::Client &c, const Context &ctx, std::string_view name) {
        return c.SuspendPlacement(ctx, name);
      },
      [](const Placement &p) {
        return stateSentence(p, "suspending - the capacity is released, GPU hours end");
      });
}

// Takes wait flags because the answer comes before the engine runs: the flavor has to be booked
// again and may have filled up meanwhile. With --wait, runAction goes on to waitAfterOrder once
// the sentence is printed.
std::unique_ptr<cmdline::Command> newPlacementResumeCommand(RootOptions &options) {
  return actionCommand(
      options, "resume NAME", "Resume a suspended placement (a new booking)", kResumeLong,
      [](const client::Client &c, const Context &ctx, std::string_view name) {
        return c.ResumePlacement(ctx, name);
      },
      [](const Placement &p) {
        return stateSentence(p,
                             "resuming - capacity is booked again, GPU hours start when it runs");
      },
      /*waits=*/true);
}

} // namespace vantor::cli
