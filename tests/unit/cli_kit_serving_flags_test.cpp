/*
 * Follows engine flags from the command line to the serving block of a placement.
 * bindServingCreateFlags registers the flags on a command and returns the shared ServingFlags they
 * fill; collect then separates the NAME from the engine arguments and notes what was given;
 * servingFromFlags merges that into an existing block or a new one. The order matters, because the
 * last step depends on the notes made by collect. parseEnv is also tested alone, as its errors
 * surface through servingFromFlags.
 */
#include "apitypes/json_writer.h"
#include "cli/kit/serving_flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

using apitypes::Serving;

// A create-like command with the engine flags, a run of it, and the flags it set.
struct Fixture {
  cmdline::Command command;
  // Members are initialized in the order they are declared, so command must stay above flags: the
  // flags are bound to it right here.
  std::shared_ptr<ServingFlags> flags = bindServingCreateFlags(command);
  std::istringstream in;
  std::ostringstream out, err;

  Fixture() { command.use = "create"; }
  void set(const char *name, const char *value) {
    // Sets the flag directly, without parsing a command line. The name must be a registered one,
    // because the lookup result is used without a null check.
    ASSERT_TRUE(command.flags().lookup(name)->set(value)) << name;
  }
  // atDash is the number of arguments before "--", or -1 when there was none. With {"a", "b", "c"}
  // and 1, "a" is the name and the other two go to the engine.
  Result<std::vector<std::string>> collectArgs(std::vector<std::string> args, int atDash) {
    cmdline::CommandRun run{command, std::move(args), atDash, Context(), in, out, err};
    return collect(*flags, run);
  }
};

Serving servingWith(std::string image, std::optional<apitypes::HealthCheck> health,
                    std::optional<apitypes::Endpoint> endpoint) {
  Serving serving;
  serving.image = std::move(image);
  serving.health = health;
  serving.endpoint = endpoint;
  return serving;
}

// Gives "none" for an absent block, which keeps it distinct from a block whose fields are all
// empty.
std::string json(const std::optional<Serving> &serving) {
  return serving ? apitypes::writeJSON(apitypes::toJson(*serving), 0) : "none";
}

TEST(Collect, SplitsAtTheDashAndNotesWhatWasGiven) {
  struct Case {
    std::vector<std::string> args;
    int atDash;
    std::vector<std::string> positional, engineArgs;
    bool argsGiven;
  } cases[] = {
      {{"a", "b", "c"}, 1, {"a"}, {"b", "c"}, true},
      {{"x"}, 1, {"x"}, {}, true}, // "x --": nothing after it still counts
      {{"x"}, -1, {"x"}, {}, false},
      {{}, -1, {}, {}, false},
      {{"--port", "1"}, 0, {}, {"--port", "1"}, true},
  };
  for (const auto &c : cases) {
    Fixture f;
    auto positional = f.collectArgs(c.args, c.atDash);
    ASSERT_TRUE(positional) << positional.error().message();
    EXPECT_EQ(*positional, c.positional);
    EXPECT_EQ(f.flags->args, c.engineArgs);
    EXPECT_EQ(f.flags->argsGiven, c.argsGiven);
    // No flag is set in these cases, so the dash alone decides whether anything was given, even
    // with nothing after it.
    EXPECT_EQ(f.flags->anythingGiven, c.argsGiven);
  }
}

TEST(Collect, RejectsASecondName) {
  Fixture f;
  auto positional = f.collectArgs({"a", "b"}, -1);
  ASSERT_FALSE(positional);
  EXPECT_EQ(positional.error().message(),
            "at most one NAME argument (engine arguments go after --)");
}

TEST(Collect, EveryEngineFlagCountsAsGiven) {
  // The value "1" is accepted by text and number flags alike. It is no valid KEY=VALUE for env,
  // yet collect succeeds, because the pairs are parsed later in servingFromFlags.
  for (const char *name :
       {"image", "port", "health-path", "health-timeout", "metrics-port", "metrics-path", "secret",
        "env", "routing-telemetry", "adapters", "model-mount-path", "image-policy"}) {
    Fixture f;
    f.set(name, "1");
    ASSERT_TRUE(f.collectArgs({}, -1));
    EXPECT_TRUE(f.flags->anythingGiven) << name;
  }
  Fixture metrics;
  metrics.set("metrics-path", "/m");
  ASSERT_TRUE(metrics.collectArgs({}, -1));
  // A metrics flag must not count as a port flag, or a change of the metrics path would also touch
  // the endpoint.
  EXPECT_TRUE(metrics.flags->metricsGiven);
  EXPECT_FALSE(metrics.flags->portGiven);
}

TEST(ParseEnv, SplitsAtTheFirstEqualsSign) {
  auto env = parseEnv({"FOO=", "A=b=c", "X=1"});
  ASSERT_TRUE(env);
  ASSERT_EQ(env->size(), 3u);
  EXPECT_EQ((*env)[0].name, "FOO");
  EXPECT_EQ((*env)[0].value, "");
  EXPECT_EQ((*env)[1].name, "A");
  EXPECT_EQ((*env)[1].value, "b=c");

  // One bad entry fails the whole list, even after a valid one. An empty value such as FOO= is
  // fine, but an empty key is not.
  for (const char *bad : {"FOO", "=x", ""}) {
    auto failed = parseEnv({"OK=1", bad});
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().message(), std::string("--env \"") + bad + "\": want KEY=VALUE");
  }
}

TEST(ServingFromFlags, BuildsTheBlockFromTheGivenFlags) {
  struct Case {
    const char *name;
    // The block the order already has; nullopt means it has none.
    std::optional<Serving> existing;
    // Decides the default port: with a model and an image but no port flag the endpoint gets 8000,
    // and without a model it gets no endpoint.
    bool hasModel;
    std::vector<std::pair<const char *, const char *>> flags;
    std::vector<std::string> args;
    int atDash;
    std::string want;
  } cases[] = {
      {"nothing given, no block", std::nullopt, true, {}, {}, -1, "none"},
      {"model and image get port 8000",
       std::nullopt,
       true,
       {{"image", "i"}},
       {},
       -1,
       R"({"image":"i","endpoint":{"port":8000}})"},
      {"no model, no port",
       std::nullopt,
       false,
       {{"image", "i"}},
       {"a"},
       0,
       R"({"image":"i","args":["a"]})"},
      {"an empty dash sends no arguments",
       std::nullopt,
       false,
       {{"image", "i"}},
       {},
       0,
       R"({"image":"i"})"},
      {"timeout alone resets the path",
       servingWith("i", apitypes::HealthCheck{"/ready", 0}, std::nullopt),
       false,
       {{"health-timeout", "5"}},
       {},
       -1,
       R"({"image":"i","health":{"path":"/health","timeoutSeconds":5}})"},
      {"metrics flags replace the block",
       std::nullopt,
       false,
       {{"image", "i"}, {"metrics-path", "/m"}},
       {},
       -1,
       R"({"image":"i","metrics":{"path":"/m"}})"},
      {"the rest lands where it belongs",
       servingWith("old", std::nullopt, apitypes::Endpoint{9}),
       true,
       {{"port", "7000"},
        {"secret", "s1"},
        {"env", "A=1"},
        {"routing-telemetry", "llm-d"},
        {"adapters", "vllm-lora"},
        {"model-mount-path", "/m"},
        {"image-policy", "track"}},
       {},
       -1,
       R"({"image":"old","imagePolicy":"track","env":[{"name":"A","value":"1"}],)"
       R"("secretRefs":["s1"],"endpoint":{"port":7000},"modelMountPath":"/m",)"
       R"("routing":{"telemetry":"llm-d"},"adapters":{"protocol":"vllm-lora"}})"},
  };
  for (const auto &c : cases) {
    Fixture f;
    for (const auto &[name, value] : c.flags)
      f.set(name, value);
    ASSERT_TRUE(f.collectArgs(c.args, c.atDash));
    // Given flags override single parts of the existing block: --port 7000 replaces port 9 while
    // the image "old" stays. Health is rebuilt as a whole, so a timeout of 5 alone turns the path
    // /ready back into the default /health.
    auto serving = servingFromFlags(c.existing, c.hasModel, *f.flags);
    ASSERT_TRUE(serving) << c.name << ": " << serving.error().message();
    EXPECT_EQ(json(*serving), c.want) << c.name;
  }
}

TEST(ServingFromFlags, NeedsAnImage) {
  Fixture f;
  // An env entry asks for a serving block, but neither the flags nor an existing block supply the
  // image it needs.
  f.set("env", "A=1");
  ASSERT_TRUE(f.collectArgs({}, -1));
  auto serving = servingFromFlags(std::nullopt, false, *f.flags);
  ASSERT_FALSE(serving);
  EXPECT_EQ(serving.error().message(),
            "--image is required with engine arguments/env (the engine image)");

  Fixture badEnv;
  badEnv.set("image", "i");
  badEnv.set("env", "NOPE");
  ASSERT_TRUE(badEnv.collectArgs({}, -1));
  EXPECT_EQ(servingFromFlags(std::nullopt, false, *badEnv.flags).error().message(),
            "--env \"NOPE\": want KEY=VALUE");
}

} // namespace
} // namespace vantor::cli
