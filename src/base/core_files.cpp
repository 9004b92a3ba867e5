#include "base/core_files.h"

#include <sys/resource.h>

namespace vantor::process {

void disableCoreFiles() {
  // The hard limit too, so that nothing started later can raise it again.
  const rlimit none{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &none);
}

} // namespace vantor::process
