// Batch jobs of the OpenAI-compatible batch interface, and their summary over a period.
#pragma once

#include "apitypes/fields.h"
#include "base/timefmt.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// Shared by a single batch and by the summary over a period. All three counts start at 0 and are
// marked kAlways, so a batch with nothing done yet still shows explicit zeros.
struct BatchRequestCounts {
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t failed = 0;
};
VANTOR_FIELDS(BatchRequestCounts, (total, "total", kAlways), (completed, "completed", kAlways),
              (failed, "failed", kAlways))

struct BatchUsage {
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  // Carried as a figure of its own; nothing here adds up the other two or checks that they agree.
  std::int64_t totalTokens = 0;
};
VANTOR_FIELDS(BatchUsage, (inputTokens, "inputTokens", kAlways),
              (outputTokens, "outputTokens", kAlways), (totalTokens, "totalTokens", kAlways))

struct Batch {
  std::string id;
  // Plain text rather than an enum, so the type itself does not limit which states can be held.
  std::string status;
  std::string endpoint;
  std::string completionWindow;
  std::string inputFileId;
  std::string outputFileId;
  std::string errorFileId;
  // A std::map holds each key once and in sorted order, so the order in which entries were sent is
  // not kept.
  std::map<std::string, std::string> metadata;
  BatchRequestCounts requestCounts;
  // Each stage has its own optional time, because a batch passes through only some of them: one
  // that completed has no failedAt. Check for a value before reading any of them.
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> inProgressAt;
  std::optional<Timestamp> finalizingAt;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> failedAt;
  std::optional<Timestamp> expiredAt;
  std::optional<Timestamp> cancelledAt;
  // The deadline, not to be confused with expiredAt, the moment a batch actually ran out.
  std::optional<Timestamp> expiresAt;
  // Derived figures; absent when they cannot be derived yet, so 0 stays a real value.
  std::optional<double> waitSeconds;
  std::optional<double> durationSeconds;
  std::optional<double> requestsPerSecond;
  // Being optional, it tells unknown usage (no object) from a measured usage of zero (an object
  // with three zeros).
  std::optional<BatchUsage> usage;
  std::optional<double> costEUR;
  std::string costNote;
};
// Only id, status and requestCounts are written unconditionally. A member added to the struct
// needs an entry here too, since this list ties members to their JSON names.
VANTOR_FIELDS(Batch, (id, "id", kAlways), (status, "status", kAlways),
              (endpoint, "endpoint", kOmitEmpty),
              (completionWindow, "completionWindow", kOmitEmpty),
              (inputFileId, "inputFileId", kOmitEmpty), (outputFileId, "outputFileId", kOmitEmpty),
              (errorFileId, "errorFileId", kOmitEmpty), (metadata, "metadata", kOmitEmpty),
              (requestCounts, "requestCounts", kAlways), (createdAt, "createdAt", kOmitEmpty),
              (inProgressAt, "inProgressAt", kOmitEmpty),
              (finalizingAt, "finalizingAt", kOmitEmpty), (completedAt, "completedAt", kOmitEmpty),
              (failedAt, "failedAt", kOmitEmpty), (expiredAt, "expiredAt", kOmitEmpty),
              (cancelledAt, "cancelledAt", kOmitEmpty), (expiresAt, "expiresAt", kOmitEmpty),
              (waitSeconds, "waitSeconds", kOmitEmpty),
              (durationSeconds, "durationSeconds", kOmitEmpty),
              (requestsPerSecond, "requestsPerSecond", kOmitEmpty), (usage, "usage", kOmitEmpty),
              (costEUR, "costEUR", kOmitEmpty), (costNote, "costNote", kOmitEmpty))

// One page of batches; the next page is asked for with `after` set to lastId.
struct BatchList {
  // Unlike the Page lists of the other types, this one continues from the id of a batch, so it has
  // its own struct. An empty page still writes its items as an empty list but leaves out an empty
  // lastId.
  std::vector<Batch> items;
  bool hasMore = false;
  std::string lastId;
};
VANTOR_FIELDS(BatchList, (items, "items", kAlways), (hasMore, "hasMore", kAlways),
              (lastId, "lastId", kOmitEmpty))

struct BatchSummary {
  // The bounds are kept as text, not as Timestamp, so code that compares or computes with them
  // must parse them first.
  std::string from;
  std::string to;
  std::int64_t jobs = 0;
  // Number of jobs under each status text; written even when the map is empty.
  std::map<std::string, std::int64_t> byStatus;
  BatchRequestCounts requests;
  // Absent when there is nothing to derive them from, so 0 stays a real value.
  std::optional<double> meanDurationSeconds;
  std::optional<double> waitP50Seconds;
  // 95th percentile: a value of 40 means about 19 of 20 jobs waited 40 seconds or less.
  std::optional<double> waitP95Seconds;
  std::optional<std::int64_t> tokens;
  std::optional<double> costEUR;
  std::string ledgerThrough;
  std::vector<std::string> notes;
};
// ledgerThrough and notes are written even when empty, whereas the derived figures drop out when
// absent. A reader therefore has to expect missing members only among those optional ones.
VANTOR_FIELDS(BatchSummary, (from, "from", kAlways), (to, "to", kAlways), (jobs, "jobs", kAlways),
              (byStatus, "byStatus", kAlways), (requests, "requests", kAlways),
              (meanDurationSeconds, "meanDurationSeconds", kOmitEmpty),
              (waitP50Seconds, "waitP50Seconds", kOmitEmpty),
              (waitP95Seconds, "waitP95Seconds", kOmitEmpty), (tokens, "tokens", kOmitEmpty),
              (costEUR, "costEUR", kOmitEmpty), (ledgerThrough, "ledgerThrough", kAlways),
              (notes, "notes", kAlways))

} // namespace vantor::apitypes
