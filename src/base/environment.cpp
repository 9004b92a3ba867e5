/*
 * Copies the variable's text; set-but-empty and unset variables look the same.
 */
#include "base/environment.h"

#include <cstdlib>

namespace vantor::env {

std::string value(const char *name) {
  const char *found = std::getenv(name);
  return found == nullptr ? std::string() : std::string(found);
}

} // namespace vantor::env
