/*
 * Lets an environment variable replace the normal pause between polls; it is read anew on every
 * call.
 */
#include "cli/kit/poll_interval.h"

#include <cstdlib>

namespace vantor::cli {

Duration pollInterval(Duration normal) {
  const char *value = std::getenv("VANTOR_TEST_POLL_INTERVAL");
  if (value == nullptr || *value == '\0') return normal;
  const Result<Duration> parsed = parseDuration(value);
  if (!parsed || *parsed <= Duration::zero()) return normal;
  return *parsed;
}

} // namespace vantor::cli
