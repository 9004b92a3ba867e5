// The `train` command group: training jobs (LoRA adapter runs) - list, show, submit, logs,
// cancel, watch and artifact.
#pragma once

#include "apitypes/training.h"
#include "cli/kit/options.h"
#include "cli/kit/table.h"

#include <chrono>
#include <memory>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newTrainCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newTrainListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newTrainShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newTrainLogsCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newTrainCancelCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newTrainWatchCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newTrainArtifactCommand(RootOptions &options);

// One row of the job table: NAME, BASE, CLASS, FLAVOR, PHASE, PROGRESS, AGE.
TableRow trainTableRow(const apitypes::TrainingJob &job, std::chrono::system_clock::time_point now);

// What `train artifact` prints for people: the S3 location (with " @ endpoint" when the
// artifact lives outside the platform's datastore) and the digest.
std::string artifactText(const apitypes::TrainingArtifact &artifact);

} // namespace vantor::cli
