/*
 * Chooses the response time limit from an environment variable, read anew on each call, or else
 * the normal 30 seconds.
 */
#include "client/time_limit.h"

#include "base/duration.h"

#include <algorithm>
#include <cstdlib>

namespace vantor::client {

std::chrono::milliseconds responseTimeLimit() {
  constexpr std::chrono::milliseconds kNormal = std::chrono::seconds(30);
  const char *value = std::getenv("VANTOR_TEST_RESPONSE_TIME_LIMIT");
  if (value == nullptr || *value == '\0') return kNormal;
  const Result<Duration> parsed = parseDuration(value);
  if (!parsed || *parsed <= Duration::zero()) return kNormal;
  // The cast drops fractions, so 0.4 ms would become 0; it is raised to 1 ms.
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::duration_cast<std::chrono::milliseconds>(*parsed));
}

} // namespace vantor::client
