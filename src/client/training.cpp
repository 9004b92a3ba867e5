// Training jobs (LoRA adapter runs).
#include "apitypes/training.h"

#include "client/client.h"
#include "client/collection.h"
#include "client/page_walks.h"

namespace vantor::client {

namespace {

using apitypes::TrainingJob;

// StreamTrainingLog spells out this path on its own, so the two must agree.
constexpr Collection<TrainingJob> kTrainingJobs{"/v1/training-jobs"};

} // namespace

Result<std::vector<TrainingJob>> Client::ListTrainingJobs(const Context &ctx) const {
  return kTrainingJobs.all(ctx, *this);
}

Status eachTrainingJob(const Client &client, const Context &ctx,
                       const PageSink<TrainingJob> &sink) {
  // Passes pages on to the caller's sink as they come, where ListTrainingJobs returns the whole
  // list at once.
  return kTrainingJobs.each(ctx, client, sink);
}

Result<apitypes::Page<TrainingJob>> Client::ListTrainingJobsPage(const Context &ctx,
                                                                 const ListOptions &options) const {
  return kTrainingJobs.page(ctx, *this, options);
}

Result<TrainingJob> Client::GetTrainingJob(const Context &ctx, std::string_view name) const {
  return kTrainingJobs.get(ctx, *this, name);
}

Result<TrainingJob> Client::SubmitTrainingJob(const Context &ctx, const TrainingJob &job) const {
  // Returns once the server has answered the create; it does not wait for the job to run.
  return kTrainingJobs.create(ctx, *this, job);
}

Result<apitypes::TrainingDryRunResult> Client::DryRunTrainingJob(const Context &ctx,
                                                                 const TrainingJob &job) const {
  // Names a result type of its own, not the DryRunResult used for placements.
  return kTrainingJobs.dryRun<apitypes::TrainingDryRunResult>(ctx, *this, job);
}

Status Client::CancelTrainingJob(const Context &ctx, std::string_view name) const {
  // Cancelling is the collection's remove call, the same one that deletes a placement or a model
  // store.
  return kTrainingJobs.remove(ctx, *this, name);
}

} // namespace vantor::client
