// The options of one page request of a collection, and the query they become.
#pragma once

#include "client/url_encoding.h"

#include <string>

namespace vantor::client {

struct ListOptions {
  int limit = 0;       // page size; 0 or less: the server's default, no `limit` sent
  std::string cursor;  // continue after the page that returned it; empty for the first page
  QueryValues filters; // extra query parameters

  // The filters without empty values (a key left with none is not sent), then `limit` and
  // `cursor` when set, replacing filters of those names.
  QueryValues query() const;
};

// The selectors of a pod list; each is sent only when not empty.
struct PodListOptions {
  std::string placement;
  std::string training;

  QueryValues query() const;
};

// One query from two: the keys of both, the values of `first` before those of `second` under
// the same key.
QueryValues mergeFilters(const QueryValues &first, const QueryValues &second);

} // namespace vantor::client
