// Which calls are creates (and so carry an idempotency key and may be retried) and how long a
// retry waits.
#include "client/client.h"

#include <re2/re2.h>

#include <algorithm>

namespace vantor::client {

bool isCreatePath(std::string_view path) {
  path = path.substr(0, path.find('?'));
  if (path == "/v1/models/import") return true;
  static const re2::RE2 collection("^/v1/[a-z-]+$");
  return re2::RE2::FullMatch(re2::StringPiece(path.data(), path.size()), collection);
}

std::chrono::milliseconds retryDelay(int attempt) {
  constexpr std::chrono::milliseconds kFirst{500};
  constexpr int kDoublingsToCap = 4; // 500 ms * 2^4 = 8 s
  if (attempt < 1) return std::chrono::milliseconds(0);
  return kFirst * (1 << std::min(attempt - 1, kDoublingsToCap));
}

} // namespace vantor::client
