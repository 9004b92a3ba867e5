/*
 * Polls a training job until it ends and turns each snapshot into terminal text. followTraining
 * drives the rest: it fetches the job, has trainStatusLine condense it to one line, and prints
 * that line only when it differs from the last one. On a final phase the same snapshot supplies
 * the publication, the artifact or the failure text. The exported string builders return server
 * text as it came; followTraining passes it through terminalSafe when printing.
 */
#include "cli/train/follow.h"

#include "base/terminal_text.h"
#include "base/text.h"
#include "base/time_layout.h"
#include "base/timefmt.h"
#include "cli/kit/interrupt.h"
#include "cli/kit/poll_interval.h"
#include "cli/kit/poll_until.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <chrono>
#include <cstdlib>

namespace vantor::cli {

namespace {

constexpr std::chrono::seconds kDefaultPollInterval{15};

// "Failed" and "Succeeded" can only come from a present status, so a caller that has matched one
// of them may dereference job.status without checking it again.
std::string phaseOf(const apitypes::TrainingJob &job) {
  if (!job.status || job.status->phase.empty()) return "-";
  return job.status->phase;
}

// Each text brings its own leading " - ", and an unlisted category gives an empty string, so
// formatTrainingFailure can append the result unconditionally.
std::string categoryMeaning(std::string_view category) {
  if (category == "order") return " - the order was refused, nothing ran";
  if (category == "timeout") return " - the runtime bound was reached";
  if (category == "training")
    return " - your process ended with an error; the minutes that ran count";
  if (category == "infrastructure") return " - the platform lost the pod; this run is not billed";
  return "";
}

void printOutput(std::ostream &out, const apitypes::PublishResult &result) {
  fmt::print(out, "Training succeeded. Output: {}:{} (revision {})\n",
             text::terminalSafe(result.store), text::terminalSafe(result.path),
             text::terminalSafe(result.revision));
}

// "15:04:05" in the local time zone.
std::string localClock() {
  // Time and offset come from one reading, so both describe the same instant.
  const Timestamp now = nowLocal();
  const CivilTime civil = civilTime(now.time, now.offsetSeconds);
  return fmt::format("{:02}:{:02}:{:02}", civil.hour, civil.minute, civil.second);
}

void printArtifact(std::ostream &out, const apitypes::TrainingArtifact &artifact) {
  fmt::print(out, "artifact: s3://{}/{} (sha256 {})\n", text::terminalSafe(artifact.s3.bucket),
             text::terminalSafe(artifact.s3.key), text::terminalSafe(artifact.sha256));
}

} // namespace

Duration trainPollInterval() {
  return pollInterval(kDefaultPollInterval);
}

std::string trainProgress(const apitypes::TrainingJob &job) {
  if (!job.status || !job.status->progress) return "-";
  const apitypes::TrainingProgress &progress = *job.status->progress;
  // A total of 0 counts as unknown: epoch 2 with epochs 3 gives "epoch 2/3", with epochs 0 just
  // "epoch 2".
  std::string text = progress.epochs > 0
                         ? fmt::format("epoch {}/{}", progress.epoch, progress.epochs)
                         : fmt::format("epoch {}", progress.epoch);
  if (!progress.loss.empty()) text += " loss " + progress.loss;
  return text;
}

std::string trainStatusLine(const apitypes::TrainingJob &job) {
  std::string line = phaseOf(job);
  // Drops the placeholder, so a job in phase "Running" without progress reads "Running" and not
  // "Running -".
  if (const std::string progress = trainProgress(job); progress != "-") line += " " + progress;
  if (job.status && !job.status->message.empty()) line += " — " + job.status->message;
  return line;
}

// Exit code 1 on attempt 2 in category "timeout" gives "timeout/REASON (exit 1) on attempt 2 - the
// runtime bound was reached". The exit code is optional, so a recorded 0 is still shown.
std::string formatTrainingFailure(const apitypes::TrainingFailure &failure) {
  std::string text = failure.category + "/" + failure.reason;
  if (failure.exitCode) text += fmt::format(" (exit {})", *failure.exitCode);
  if (failure.attempt > 1) text += fmt::format(" on attempt {}", failure.attempt);
  text += categoryMeaning(failure.category);
  if (!failure.message.empty()) text += "\n  " + failure.message;
  return text;
}

void printPublication(const apitypes::TrainingPublication &publication, std::ostream &out,
                      std::ostream &err) {
  // A published primary wins even when a fallback is recorded too; the fallback counts only with
  // usedFallback set.
  if (publication.primary && publication.primary->state == "Published") {
    printOutput(out, *publication.primary);
  } else if (publication.usedFallback && publication.fallback) {
    printOutput(out, *publication.fallback);
    // The primary result may be absent even though the fallback was used; an empty one keeps the
    // reads of reason and message below valid.
    const apitypes::PublishResult primary = publication.primary.value_or(apitypes::PublishResult{});
    fmt::print(err, "Warning: primary store {} refused the artifact ({}: {}), fallback {} used.\n",
               text::quote(publication.requestedStore), text::terminalSafe(primary.reason),
               text::terminalSafe(primary.message), text::quote(publication.fallback->store));
  } else {
    fmt::print(err, "No store took the artifact ({}).\n", text::terminalSafe(publication.reason));
  }
  // Independent of the branches above: a model can have been kept even when no store took the
  // artifact.
  if (!publication.model.empty()) {
    fmt::print(out,
               "Kept as model {0} (vantor://models/{0}) - deliver again without training: vantor "
               "model copy {0} --to STORE:PATH\n",
               text::terminalSafe(publication.model));
  }
}

Status followTraining(const client::Client &client, const Context &ctx, std::string_view name,
                      std::ostream &out, std::ostream &err, Duration interval) {
  std::string last;
  bool printed = false;
  Status followed = pollUntil(ctx, interval, [&]() -> Result<bool> {
    // A failed fetch leaves the lambda here and hands its error to pollUntil.
    VANTOR_TRY_ASSIGN(const apitypes::TrainingJob job, client.GetTrainingJob(ctx, name));
    const std::string line = trainStatusLine(job);
    if (!printed || line != last) {
      fmt::print(out, "{}  {}\n", localClock(), text::terminalSafe(line));
      // Without the flush, a piped or redirected follow could hold back status lines until the
      // buffer fills.
      out.flush();
      last = line;
      printed = true;
    }
    const std::string phase = phaseOf(job);
    if (phase == "Failed") {
      if (job.status->publication) printPublication(*job.status->publication, out, err);
      if (job.status->failure)
        fmt::print(out, "failure: {}\n",
                   text::terminalSafe(formatTrainingFailure(*job.status->failure)));
      // The details go to `out` first; the returned error is what makes the follow itself fail.
      return failf("training job {} failed", text::quote(name));
    }
    if (phase == "Succeeded") {
      if (job.status->publication) printPublication(*job.status->publication, out, err);
      if (job.status->artifact) printArtifact(out, *job.status->artifact);
      return true;
    }
    // false asks for another round, true above ends the polling.
    return false;
  });
  // Only a cancellation by the user becomes a success; other errors, such as the one for a failed
  // job, pass through unchanged.
  if (followed || !cancelledByUser(ctx)) return followed;
  // Ctrl-C ends the following, not the job.
  fmt::print(err, "training job {} keeps running - follow it again with: vantor train watch {}\n",
             text::quote(name), text::terminalSafe(name));
  return {};
}

} // namespace vantor::cli
