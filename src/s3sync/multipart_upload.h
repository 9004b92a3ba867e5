// Uploads of files too large for one PUT: the file goes up in parts (several at a time), each
// part retried on server and network errors, and the upload is aborted when it cannot be
// completed, so that no stored parts are left behind.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "s3sync/client.h"
#include "s3sync/part_plan.h"
#include "s3sync/request_slots.h"

#include <cstdint>
#include <string>

namespace vantor::s3sync {

// Parts of one file in flight at the same time (each also needs one of the sync's slots).
inline constexpr int kMaxPartsInFlight = 4;
// Attempts per part: the first and up to three retries.
inline constexpr int kPartAttempts = 4;

// Uploads the file at `path` as `key` in parts planned by planParts (`minPartBytes` is lowered
// only by tests). Create, Complete and Abort
// and every part attempt each hold one of `slots` while they are sent. The first failure stops
// further parts from starting; then the upload is aborted (also when `ctx` was cancelled) and
// the failure is returned, with the abort's own error added when that fails too.
Status uploadMultipart(const Client &client, const Context &ctx, const std::string &key,
                       const std::string &path, RequestSlots &slots,
                       std::uint64_t minPartBytes = kMinPartBytes);

} // namespace vantor::s3sync
