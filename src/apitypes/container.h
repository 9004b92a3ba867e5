// A tenant's own container image for a job, in place of the platform's script.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/placement.h"

#include <string>
#include <vector>

namespace vantor::apitypes {

struct Container {
  std::string image;                // digest-pinned: repository@sha256:...
  std::vector<std::string> command; // entrypoint override
  std::vector<std::string> args;
  std::vector<EnvVar> env;
  std::vector<std::string> secretRefs; // workspace secrets whose keys become variables
};
VANTOR_FIELDS(Container, (image, "image", kAlways), (command, "command", kOmitEmpty),
              (args, "args", kOmitEmpty), (env, "env", kOmitEmpty),
              (secretRefs, "secretRefs", kOmitEmpty))

} // namespace vantor::apitypes
