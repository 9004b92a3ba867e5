/*
 * Builds the query maps of list requests: ListOptions writes its filters first and its paging keys
 * last, and mergeFilters joins two maps ahead of that step.
 */
#include "client/page.h"

#include <string>

namespace vantor::client {

QueryValues ListOptions::query() const {
  QueryValues out;
  for (const auto &[key, values] : filters) {
    for (const std::string &value : values) {
      if (!value.empty()) out[key].push_back(value);
    }
  }
  if (limit > 0) out["limit"] = {std::to_string(limit)};
  if (!cursor.empty()) out["cursor"] = {cursor};
  return out;
}

QueryValues PodListOptions::query() const {
  QueryValues out;
  if (!placement.empty()) out["placement"] = {placement};
  if (!training.empty()) out["training"] = {training};
  return out;
}

QueryValues mergeFilters(const QueryValues &first, const QueryValues &second) {
  // Duplicates are kept: [1] and [1, 2] under one key give [1, 1, 2].
  QueryValues out = first;
  for (const auto &[key, values] : second) {
    auto &merged = out[key];
    merged.insert(merged.end(), values.begin(), values.end());
  }
  return out;
}

} // namespace vantor::client
