// The options of the billing reports: they become query parameters, never a body, and each is
// sent only when set.
#pragma once

#include <string>

namespace vantor::client {

// GET /v1/usage.
struct UsageOptions {
  std::string from; // first day, YYYY-MM-DD
  std::string to;   // last day, YYYY-MM-DD
  std::string groupBy;
  std::string tenant;
  std::string gpuGroupBy; // extra axes of the GPU-hour rows
};

// GET /v1/batches: one page, continued with `after` set to the previous page's lastId.
struct BatchListOptions {
  std::string status;
  std::string from; // created on or after, YYYY-MM-DD
  std::string to;   // created on or before, YYYY-MM-DD
  int limit = 0;    // 0 or less: the server's default
  std::string after;
};

} // namespace vantor::client
