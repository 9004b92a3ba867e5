// The `batch` command group: the tenant's batch jobs as the batch gateway reports them, and
// cancelling one at that gateway.
#pragma once

#include "apitypes/batch.h"
#include "base/context.h"
#include "cli/kit/options.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newBatchCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newBatchListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newBatchShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newBatchSummaryCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newBatchCancelCommand(RootOptions &options);

// Text helpers of the batch views; each gives "-" for an absent value.
// "10/12 (2 failed)"
std::string requestsText(const apitypes::BatchRequestCounts &counts);
// "2025-03-01 08:00:05Z" (UTC)
std::string timeText(const std::optional<Timestamp> &time);
// Whole seconds as 45s, 2m0s, 1h2m3s.
std::string secondsText(const std::optional<double> &seconds);
// "1.50 requests/s"
std::string rateText(const std::optional<double> &rate);
// "300 (in 200, out 100)"
std::string tokensText(const std::optional<apitypes::BatchUsage> &usage);
// "a=1,b=2", sorted by key.
std::string metadataText(const std::map<std::string, std::string> &metadata);
// The first time of the list that is present.
std::optional<Timestamp> firstTime(const std::vector<std::optional<Timestamp>> &times);

// The batch job list as tab-aligned text, with the "more: --after" line when there is more.
std::string batchListText(const apitypes::BatchList &list);
// One batch job for people.
std::string batchText(const apitypes::Batch &batch);
// The period summary for people.
std::string batchSummaryText(const apitypes::BatchSummary &summary);

// The gateway's cancel endpoint for a batch: the base URL without trailing "/", then
// "/batches/", the escaped id and "/cancel".
std::string batchCancelURL(std::string_view gatewayURL, std::string_view id);

// Cancels a batch job at the gateway with the gateway API key (and nothing else of the user's:
// the control-plane token never goes there); returns the status the gateway reports. The key
// travels only over https or to this machine (http::checkSecretDestination): another URL is
// refused before anything is sent.
Result<std::string> cancelBatch(const Context &ctx, std::string_view gatewayURL,
                                std::string_view id, std::string_view apiKey);

} // namespace vantor::cli
