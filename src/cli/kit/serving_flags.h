// The engine flags of a placement order (the `serving` block): their registration, the split of
// the command line at "--", and the serving block they describe.
#pragma once

#include "apitypes/placement.h"
#include "base/error.h"
#include "cmdline/command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::cli {

struct ServingFlags {
  std::string image;
  std::int32_t port = 0;
  std::string healthPath;
  std::int32_t healthTimeout = 0;
  std::int32_t metricsPort = 0;
  std::string metricsPath;
  std::vector<std::string> secrets;
  std::vector<std::string> env; // KEY=VALUE each
  std::string telemetry;
  std::string adapters;
  std::string mountPath;
  std::vector<std::string> args;         // the words after "--"
  bool argsGiven = false;                // a "--" was on the command line
  std::vector<std::string> commandFlags; // the engine command; never set by create
  std::string imagePolicy;

  bool commandGiven = false;
  bool imageGiven = false;
  bool envGiven = false;
  bool metricsGiven = false;
  bool portGiven = false;
  bool anythingGiven = false; // any engine flag at all, "--" included
};

// Registers the engine flags of `placement create`, --image to --model-mount-path.
std::shared_ptr<ServingFlags> bindServingCreateFlags(cmdline::Command &command);

// Notes which engine flags the run set and splits its words at "--": the words after it become
// the engine arguments (argsGiven also when none follow), the ones before it are returned as the
// positional arguments. More than one positional argument is an error.
Result<std::vector<std::string>> collect(ServingFlags &flags, const cmdline::CommandRun &run);

// KEY=VALUE words as environment variables: the key is what precedes the first "=" and must not
// be empty; the value is the rest and may be. Error: "--env %q: want KEY=VALUE".
Result<std::vector<apitypes::EnvVar>> parseEnv(const std::vector<std::string> &words);

// The serving block of an order: the existing block (from a order file or an example) with the
// given engine flags laid over it, or none when there is neither. A placement with a model gets
// the OpenAI port 8000 when it names none. The result must name an image.
Result<std::optional<apitypes::Serving>>
servingFromFlags(const std::optional<apitypes::Serving> &existing, bool hasModel,
                 const ServingFlags &flags);

} // namespace vantor::cli
