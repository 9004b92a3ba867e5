// Following a training job until it ends, and the texts that describe its progress, its
// publication and its failure.
#pragma once

#include "apitypes/training.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "client/client.h"

#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

// How often a follow polls: 15 seconds (tests shorten it, see poll_interval.h).
Duration trainPollInterval();

// "-" without progress; otherwise "epoch E" or "epoch E/N", then " loss L" when a loss is known.
std::string trainProgress(const apitypes::TrainingJob &job);

// The phase (or "-"), the progress unless "-", and " — " with the status message when there is one.
std::string trainStatusLine(const apitypes::TrainingJob &job);

// "category/reason", the exit code, the attempt (when above 1), what the category means, and the
// message on its own indented line.
std::string formatTrainingFailure(const apitypes::TrainingFailure &failure);

// Where the artifact was published (standard output) and warnings about refusing stores
// (standard error).
void printPublication(const apitypes::TrainingPublication &publication, std::ostream &out,
                      std::ostream &err);

// Polls the job every `interval`, printing a time-stamped status line whenever it changes, until
// it succeeds (then the publication and the artifact) or fails (then the publication, the
// failure and the error "training job %q failed"). Cancelled by the user (Ctrl-C), it says on
// `err` that the job keeps running and how to follow it again, and succeeds.
Status followTraining(const client::Client &client, const Context &ctx, std::string_view name,
                      std::ostream &out, std::ostream &err,
                      Duration interval = trainPollInterval());

} // namespace vantor::cli
