// One-way sync of a local directory into a key prefix: unchanged files are skipped, the rest is
// uploaded in parallel, and (on request) remote objects without a local file are deleted once
// every upload succeeded.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "s3sync/client.h"
#include "s3sync/part_plan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantor::s3sync {

struct Stats {
  std::int64_t uploaded = 0; // files uploaded
  std::int64_t skipped = 0;  // files found unchanged
  std::int64_t deleted = 0;  // remote objects deleted
  std::int64_t bytes = 0;    // total size of the files queued for upload
};

// Told about every file and object the sync acts on: the action ("upload", "skip" or "delete")
// and the key. Called from several upload workers at once, so it must be thread-safe.
using Progress = std::function<void(std::string_view action, const std::string &key)>;

struct SyncOptions {
  bool deleteMissing = false; // delete remote objects under the prefix that have no local file
  // Requests in flight at once; 0 or less means 8. Each file of up to `multipartThreshold`
  // bytes is one request; a larger file sends up to kMaxPartsInFlight parts at once, each
  // taking one of these slots while it is sent.
  int workers = 8;
  Progress progress; // may be empty
  // Files larger than this go up as multipart uploads; it is never raised above what one PUT
  // can carry.
  std::uint64_t multipartThreshold = kMaxSinglePutBytes;
};

// What a sync did, also when it failed: the statistics so far and the first error.
struct SyncResult {
  Stats stats;
  Status status;
};

// The prefix without leading and trailing "/", with one "/" appended when anything is left.
std::string normalizePrefix(std::string_view prefix);

// Syncs `localDir` into `prefix` of the client's bucket. A local file is unchanged when an
// object of its key has the same size and either a multipart ETag (one containing "-") or an
// ETag equal to the file's MD5. Only the parts of a multipart upload are retried: the first
// failed upload stops further uploads from starting, and a failed or cancelled sync never
// deletes.
SyncResult Sync(const Client &client, const Context &ctx, const std::string &localDir,
                std::string_view prefix, const SyncOptions &options);

} // namespace vantor::s3sync
