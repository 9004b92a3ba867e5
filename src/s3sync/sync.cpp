#include "s3sync/sync.h"

#include "s3sync/digest.h"
#include "s3sync/local_file.h"
#include "s3sync/multipart_upload.h"
#include "s3sync/request_slots.h"
#include "s3sync/walk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantor::s3sync {

namespace {

constexpr int kDefaultWorkers = 8;

struct Job {
  std::string key;
  std::string path;
  std::int64_t size = 0;  // at the walk
  std::optional<Md5> md5; // when the walk already read the file
};

// What the walk found: the keys present locally and the uploads to run, in walk order.
struct Plan {
  std::unordered_set<std::string> localKeys;
  std::vector<Job> jobs;
};

Result<std::int64_t> fileSize(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(fileError("stat", path, errno));
  return static_cast<std::int64_t>(info.st_size);
}

// Whether the object already holds the file's content: same size, then a multipart ETag
// (not an MD5, trusted) or the file's MD5, which is kept in `md5` for the upload.
Result<bool> unchanged(const Object &object, const std::string &path, std::int64_t size,
                       std::optional<Md5> &md5) {
  if (object.size != size) return false;
  if (object.etag.find('-') != std::string::npos) return true;
  VANTOR_TRY_ASSIGN(md5, md5File(path));
  return md5->hex() == object.etag;
}

// Runs the uploads in walk order with at most `workers` requests in flight: a worker holds one
// slot for a single PUT, and a multipart upload takes a slot for each of its requests. The first
// failure is kept and stops further uploads from starting; so does the end of the context.
class UploadStage {
public:
  UploadStage(const Client &client, const Context &ctx, const SyncOptions &options,
              const Progress &progress, Stats &stats, int workers)
      : client_(client), ctx_(ctx), options_(options), progress_(progress), stats_(stats),
        slots_(workers) {}

  Status run(const std::vector<Job> &jobs, int workers) {
    const std::size_t threads = std::min<std::size_t>(workers, jobs.size());
    {
      std::vector<std::jthread> pool;
      pool.reserve(threads);
      for (std::size_t i = 0; i < threads; ++i)
        pool.emplace_back([this, &jobs] { work(jobs); });
    } // joins every worker
    if (firstError_) return fail(*firstError_);
    return {};
  }

private:
  void work(const std::vector<Job> &jobs) {
    for (std::size_t i = next_++; i < jobs.size(); i = next_++) {
      if (stopped()) return;
      const Job &job = jobs[i];
      Status put = upload(job);
      {
        std::lock_guard lock(mutex_);
        if (!put) {
          if (!firstError_) firstError_ = put.error();
          continue;
        }
        ++stats_.uploaded;
      }
      progress_("upload", job.key);
    }
  }

  Status upload(const Job &job) {
    const std::uint64_t threshold = std::min(options_.multipartThreshold, kMaxSinglePutBytes);
    if (static_cast<std::uint64_t>(job.size) > threshold) {
      return uploadMultipart(client_, ctx_, job.key, job.path, slots_);
    }
    SlotHold slot(slots_);
    return client_.PutFile(ctx_, job.key, job.path, job.md5);
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    if (!firstError_) {
      if (auto reason = ctx_.error()) firstError_ = *reason;
    }
    return firstError_.has_value();
  }

  const Client &client_;
  const Context &ctx_;
  const SyncOptions &options_;
  const Progress &progress_;
  Stats &stats_;
  RequestSlots slots_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_; // guards firstError_ and stats_.uploaded
  std::optional<Error> firstError_;
};

} // namespace

std::string normalizePrefix(std::string_view prefix) {
  while (!prefix.empty() && prefix.front() == '/')
    prefix.remove_prefix(1);
  while (!prefix.empty() && prefix.back() == '/')
    prefix.remove_suffix(1);
  return prefix.empty() ? std::string() : std::string(prefix) + "/";
}

SyncResult Sync(const Client &client, const Context &ctx, const std::string &localDir,
                std::string_view rawPrefix, const SyncOptions &options) {
  const Progress progress =
      options.progress ? options.progress : [](std::string_view, const std::string &) {};
  const std::string prefix = normalizePrefix(rawPrefix);
  SyncResult result;
  Stats &stats = result.stats;

  auto listed = client.List(ctx, prefix);
  if (!listed) return {Stats{}, fail(listed.error())};
  std::unordered_map<std::string, const Object *> remote;
  remote.reserve(listed->size());
  for (const Object &object : *listed)
    remote.emplace(object.key, &object);

  Plan plan;
  Status walked = walkFiles(localDir, [&](const WalkedFile &file) -> Status {
    std::string key = prefix + file.relative;
    plan.localKeys.insert(key);
    VANTOR_TRY_ASSIGN(std::int64_t size, fileSize(file.path));
    std::optional<Md5> md5;
    if (auto found = remote.find(key); found != remote.end()) {
      VANTOR_TRY_ASSIGN(bool same, unchanged(*found->second, file.path, size, md5));
      if (same) {
        ++stats.skipped;
        progress("skip", key);
        return {};
      }
    }
    stats.bytes += size;
    plan.jobs.push_back(Job{std::move(key), file.path, size, md5});
    return {};
  });
  if (!walked) {
    result.status = fail(walked.error());
    return result;
  }

  const int workers = options.workers > 0 ? options.workers : kDefaultWorkers;
  UploadStage uploads(client, ctx, options, progress, stats, workers);
  if (Status uploaded = uploads.run(plan.jobs, workers); !uploaded) {
    result.status = fail(uploaded.error());
    return result;
  }
  // A cancelled sync may have skipped uploads: it must neither delete nor report success.
  if (auto reason = ctx.error()) {
    result.status = fail(*reason);
    return result;
  }

  if (options.deleteMissing) {
    for (const Object &object : *listed) {
      if (plan.localKeys.contains(object.key)) continue;
      if (Status deleted = client.Delete(ctx, object.key); !deleted) {
        result.status = fail(deleted.error());
        return result;
      }
      ++stats.deleted;
      progress("delete", object.key);
    }
  }
  return result;
}

} // namespace vantor::s3sync
