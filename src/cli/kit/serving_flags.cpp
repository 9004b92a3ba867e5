/*
 * Builds the engine part of a placement order from the command line. Registration binds the
 * options to a shared ServingFlags; after parsing, the collection step records which options were
 * set and separates the engine arguments from the positional words; the last step lays the result
 * over an existing block. The order matters, because for options such as the image and the port
 * the overlay goes by the recorded marks, not by the values.
 */
#include "cli/kit/serving_flags.h"

#include "base/text.h"

#include <algorithm>

namespace vantor::cli {

namespace {

// The engine flags that count as "given" without a flag of their own in ServingFlags.
constexpr const char *kOtherEngineFlags[] = {
    "health-path", "health-timeout",    "image-policy",    "secret",
    "adapters",    "routing-telemetry", "model-mount-path"};

constexpr std::int32_t kDefaultEnginePort = 8000;
constexpr const char *kDefaultHealthPath = "/health";

} // namespace

std::shared_ptr<ServingFlags> bindServingCreateFlags(cmdline::Command &command) {
  auto serving = std::make_shared<ServingFlags>();
  auto &flags = command.flags();
  flags.addString(&serving->image, "image", "", "",
                  "engine image, tag or digest (a tag is resolved once to its digest); everything "
                  "after -- becomes the engine arguments");
  flags.addString(&serving->imagePolicy, "image-policy", "", "",
                  "pinned (default) or track: placement show reports when the tag names a new "
                  "image (never deploys by itself)");
  flags.addInt32(&serving->port, "port", "", 0,
                 "OpenAI-compatible port of the engine (default 8000 with --image)");
  flags.addString(&serving->healthPath, "health-path", "", "",
                  "readiness path on the endpoint port (default /health)");
  flags.addInt32(&serving->healthTimeout, "health-timeout", "", 0,
                 "seconds one health probe may take, 1-60 (default 1; SGLang's /health generates "
                 "a token: use 5)");
  flags.addInt32(&serving->metricsPort, "metrics-port", "", 0,
                 "engine Prometheus port for your observability (default: endpoint port; omit "
                 "both metrics flags = not scraped)");
  flags.addString(&serving->metricsPath, "metrics-path", "", "",
                  "engine Prometheus path (default /metrics)");
  flags.addStringArray(&serving->secrets, "secret", "", {},
                       "workspace secret NAME whose keys become environment variables "
                       "(repeatable; vantor secret create)");
  flags.addStringArray(&serving->env, "env", "", {},
                       "plain environment variable KEY=VALUE (repeatable; no secrets - they are "
                       "visible in the placement)");
  flags.addString(&serving->telemetry, "routing-telemetry", "", "",
                  "what the router may read from the engine: none (default) or llm-d");
  flags.addString(&serving->adapters, "adapters", "", "",
                  "adapter protocol the engine speaks: none (default), vllm-lora, llamacpp-gguf");
  flags.addString(&serving->mountPath, "model-mount-path", "", "",
                  "where the model is mounted in the container (default /mnt/models)");
  return serving;
}

Result<std::vector<std::string>> collect(ServingFlags &flags, const cmdline::CommandRun &run) {
  const cmdline::Command &command = run.command;
  // Asked of the command rather than read from the values, so that an explicit --port 0 or an
  // empty --image still counts as given.
  flags.imageGiven = command.flagChanged("image");
  flags.envGiven = command.flagChanged("env");
  flags.portGiven = command.flagChanged("port");
  flags.metricsGiven = command.flagChanged("metrics-port") || command.flagChanged("metrics-path");
  flags.commandGiven = command.flagChanged("command");

  std::vector<std::string> positional = run.args;
  // argsLenAtDash counts the words before "--" and is negative when there was none. With the words
  // m, -x, 1 and a count of 1, the engine gets -x and 1, and m stays positional.
  if (run.argsLenAtDash >= 0) {
    const auto dash =
        positional.begin() + std::min<std::ptrdiff_t>(run.argsLenAtDash, std::ssize(positional));
    flags.args.assign(dash, positional.end());
    flags.argsGiven = true;
    positional.erase(dash, positional.end());
  }

  flags.anythingGiven = flags.imageGiven || flags.argsGiven || flags.envGiven || flags.portGiven ||
                        flags.metricsGiven ||
                        std::ranges::any_of(kOtherEngineFlags, [&](const char *name) {
                          return command.flagChanged(name);
                        });

  if (positional.size() > 1)
    return fail("at most one NAME argument (engine arguments go after --)");
  return positional;
}

Result<std::vector<apitypes::EnvVar>> parseEnv(const std::vector<std::string> &words) {
  std::vector<apitypes::EnvVar> env;
  env.reserve(words.size());
  for (const std::string &word : words) {
    const auto equals = word.find('=');
    if (equals == std::string::npos || equals == 0)
      return failf("--env {}: want KEY=VALUE", text::quote(word));
    // The value keeps later '=' signs: A=b=c gives A and b=c. A repeated key is kept twice, in the
    // order typed.
    env.push_back({word.substr(0, equals), word.substr(equals + 1)});
  }
  return env;
}

Result<std::optional<apitypes::Serving>>
servingFromFlags(const std::optional<apitypes::Serving> &existing, bool hasModel,
                 const ServingFlags &flags) {
  // Without a block and without engine options there is nothing to order, and the image check at
  // the end must not fire.
  if (!existing && !flags.anythingGiven) return std::optional<apitypes::Serving>();
  apitypes::Serving serving = existing.value_or(apitypes::Serving{});

  if (flags.imageGiven) serving.image = flags.image;
  // A "--" with no words after it replaces the existing arguments with an empty list.
  if (flags.argsGiven) serving.args = flags.args;
  if (flags.commandGiven) serving.command = flags.commandFlags;
  // The list is replaced, not merged: variables of the existing block that are not repeated are
  // gone.
  if (flags.envGiven) {
    VANTOR_TRY_ASSIGN(serving.env, parseEnv(flags.env));
  }
  if (!flags.secrets.empty()) serving.secretRefs = flags.secrets;
  if (flags.portGiven) serving.endpoint = apitypes::Endpoint{flags.port};
  // Runs after --port: with a model, an absent endpoint or port 0 becomes 8000, while a port such
  // as 9000 from the option or the existing block stays. Without a model nothing is filled in.
  if (hasModel && (!serving.endpoint || serving.endpoint->port == 0))
    serving.endpoint = apitypes::Endpoint{kDefaultEnginePort};
  // Either option replaces the whole check: --health-timeout 5 alone gives /health and 5, and
  // --health-path /ready alone gives a timeout of 0.
  if (!flags.healthPath.empty() || flags.healthTimeout != 0) {
    serving.health = apitypes::HealthCheck{
        flags.healthPath.empty() ? kDefaultHealthPath : flags.healthPath, flags.healthTimeout};
  }
  if (flags.metricsGiven)
    serving.metrics = apitypes::MetricsEndpoint{flags.metricsPort, flags.metricsPath};
  if (!flags.telemetry.empty()) serving.routing = apitypes::Routing{flags.telemetry};
  if (!flags.adapters.empty()) serving.adapters = apitypes::AdapterSupport{flags.adapters};
  if (!flags.mountPath.empty()) serving.modelMountPath = flags.mountPath;
  if (!flags.imagePolicy.empty()) serving.imagePolicy = flags.imagePolicy;

  // Checked last, since the image may come from the existing block or from --image, and an
  // explicit empty --image clears it.
  if (serving.image.empty())
    return fail("--image is required with engine arguments/env (the engine image)");
  return std::optional<apitypes::Serving>(std::move(serving));
}

} // namespace vantor::cli
