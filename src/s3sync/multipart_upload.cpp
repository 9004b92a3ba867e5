#include "s3sync/multipart_upload.h"

#include "s3sync/local_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantor::s3sync {

namespace {

// Waits before the retries of a part: 1 s, 2 s, 4 s.
constexpr std::chrono::seconds kFirstRetryDelay{1};
// Bounds the abort, which runs even after the sync's context was cancelled.
constexpr std::chrono::seconds kAbortTimeLimit{60};

// Server errors and lost connections may pass; a refusal (4xx) or a local error will not.
bool worthRetrying(const Error &error) {
  const RequestFailure *failure = errors::as<RequestFailure>(error);
  return failure != nullptr && (failure->status == 0 || failure->status >= 500);
}

// Sends the parts of one upload, up to kMaxPartsInFlight at a time, in part order.
class PartUploads {
public:
  PartUploads(const Client &client, const Context &ctx, const std::string &key,
              const std::string &path, const std::string &uploadId, const PartPlan &plan,
              RequestSlots &slots)
      : client_(client), ctx_(ctx), key_(key), path_(path), uploadId_(uploadId), plan_(plan),
        slots_(slots), parts_(plan.count) {}

  Result<std::vector<CompletedPart>> run() {
    const auto threads = std::min<std::uint64_t>(kMaxPartsInFlight, plan_.count);
    {
      std::vector<std::jthread> pool;
      for (std::uint64_t i = 0; i < threads; ++i)
        pool.emplace_back([this] { work(); });
    } // joins every part thread
    if (firstError_) return fail(*firstError_);
    if (auto reason = ctx_.error()) return fail(*reason);
    return std::move(parts_);
  }

private:
  void work() {
    for (std::uint64_t i = next_++; i < plan_.count; i = next_++) {
      if (stopped()) return;
      Result<std::string> etag = sendWithRetries(i + 1);
      std::lock_guard lock(mutex_);
      if (!etag) {
        if (!firstError_) firstError_ = etag.error();
        return;
      }
      parts_[i] = CompletedPart{i + 1, std::move(*etag)};
    }
  }

  Result<std::string> sendWithRetries(std::uint64_t number) {
    auto delay = std::chrono::duration_cast<Context::Clock::duration>(kFirstRetryDelay);
    for (int attempt = 1;; ++attempt) {
      Result<std::string> etag = sendOnce(number);
      if (etag || !worthRetrying(etag.error())) return etag;
      if (attempt == kPartAttempts) {
        return fail(Error::wrap(
            fmt::format("{} (gave up after {} attempts)", etag.error().message(), attempt),
            etag.error()));
      }
      if (stopped() || !ctx_.sleepFor(delay)) return etag;
      delay *= 2;
    }
  }

  Result<std::string> sendOnce(std::uint64_t number) {
    SlotHold slot(slots_);
    return client_.UploadPart(ctx_, key_, uploadId_, number, path_, plan_.offset(number),
                              plan_.length(number));
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    return firstError_.has_value() || ctx_.done();
  }

  const Client &client_;
  const Context &ctx_;
  const std::string &key_;
  const std::string &path_;
  const std::string &uploadId_;
  const PartPlan &plan_;
  RequestSlots &slots_;
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_; // guards firstError_ and parts_
  std::optional<Error> firstError_;
  std::vector<CompletedPart> parts_;
};

// Discards the upload and returns `failure`, extended when the abort fails as well.
Error abortAfter(const Client &client, const std::string &key, const std::string &uploadId,
                 RequestSlots &slots, Error failure) {
  Status aborted = [&] {
    SlotHold slot(slots);
    // Not bound to the sync's context: a cancelled sync must still remove its parts.
    const Context abortCtx = Context().withTimeout(kAbortTimeLimit);
    return client.AbortMultipartUpload(abortCtx, key, uploadId);
  }();
  if (aborted) return failure;
  return Error::wrap(fmt::format("{} (and the upload {} could not be aborted, its parts stay "
                                 "stored until it is: {})",
                                 failure.message(), uploadId, aborted.error().message()),
                     failure);
}

} // namespace

Status uploadMultipart(const Client &client, const Context &ctx, const std::string &key,
                       const std::string &path, RequestSlots &slots, std::uint64_t minPartBytes) {
  std::uint64_t size = 0;
  {
    VANTOR_TRY_ASSIGN(LocalFile file, LocalFile::open(path));
    VANTOR_TRY_ASSIGN(size, file.size());
  }
  const PartPlan plan = planParts(size, minPartBytes);
  std::string uploadId;
  {
    SlotHold slot(slots);
    VANTOR_TRY_ASSIGN(uploadId, client.CreateMultipartUpload(ctx, key));
  }
  auto parts = PartUploads(client, ctx, key, path, uploadId, plan, slots).run();
  if (!parts) return fail(abortAfter(client, key, uploadId, slots, parts.error()));
  Status completed = [&] {
    SlotHold slot(slots);
    return client.CompleteMultipartUpload(ctx, key, uploadId, *parts);
  }();
  if (!completed) return fail(abortAfter(client, key, uploadId, slots, completed.error()));
  return {};
}

} // namespace vantor::s3sync
