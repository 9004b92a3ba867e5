/*
 * Follows a stack file from disk to a checked StackFile: variables come from a .env file and the
 * environment, are substituted into the YAML text, and the parsed result is validated. The steps
 * are first tested on their own, mostly with lookups held in memory, and then together through
 * loadStack with real files in a temporary directory. Many failures are compared by their whole
 * message, so rewording an error means changing the tables here too. Deleting has its own tests,
 * because it needs fewer variables than applying.
 */
#include "cli/stack/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace vantor::cli {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and removes it with everything in it on destruction. mkdtemp
// picks a unique name, so tests running at the same time do not share files.
class TempDir {
public:
  TempDir() {
    // mkdtemp replaces the trailing X characters in place, so the pattern has to be a writable
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "stack-file-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // An existing file of the same name is replaced, which lets the table loops reuse one name for
  // all their cases.
  std::string write(const std::string &name, const std::string &content) const {
    std::string path = path_ + "/" + name;
    // Binary mode keeps \r\n and \n exactly as the case spells them. The unnamed stream is closed
    // at the end of this statement, so the content is in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// Sets an environment variable for the life of the guard.
class EnvGuard {
public:
  EnvGuard(const char *name, const char *value) : name_(name) {
    // The old value is copied before setenv runs, because changing the environment may invalidate
    // the pointer from getenv.
    if (const char *old = std::getenv(name)) saved_ = old;
    ::setenv(name, value, 1);
  }
  ~EnvGuard() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  // Not copied, so the name must outlive the guard; a string literal does.
  const char *name_;
  // Stays empty when the variable did not exist, so the destructor unsets it instead of leaving it
  // set to an empty string.
  std::optional<std::string> saved_;
};

// Stands in for the environment. A missing name gives nullopt and a name set to nothing gives an
// empty string; the - and :- defaults depend on that difference. The map is captured by value, so
// the lookup stays valid after this function returns.
Lookup mapLookup(std::map<std::string, std::string> values) {
  return [values](const std::string &name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(LoadDotEnv, LineRules) {
  struct Case {
    const char *content;
    std::map<std::string, std::string> want;
  };
  // Blanks around key and value are trimmed and one matching pair of quotes is removed, so 'x" and
  // a lone " stay as they are. Nothing else in a value is interpreted: a later #, ${A} and a
  // backslash followed by n are kept literally. The first = splits the line, which makes EQ=a=b
  // give a=b, and a later line for the same key replaces the earlier one.
  const Case cases[] = {
      {"A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}},
      {"# comment\n\n   \n  # indented comment\nA=1\n", {{"A", "1"}}},
      {"export KEY='quoted value'\n", {{"KEY", "quoted value"}}},
      {"K=\"double\"\nL='x\"\nM=\"\n", {{"K", "double"}, {"L", "'x\""}, {"M", "\""}}},
      {"A=1 # not a comment\nB=${A}\nC=a\\nb\n",
       {{"A", "1 # not a comment"}, {"B", "${A}"}, {"C", "a\\nb"}}},
      {"A=first\nA=second\n", {{"A", "second"}}},
      {"EMPTY=\nEQ=a=b\n", {{"EMPTY", ""}, {"EQ", "a=b"}}},
      {"exportX=1\n", {{"exportX", "1"}}},
      {"A=1\r\nB=2", {{"A", "1"}, {"B", "2"}}},
  };
  TempDir dir;
  for (const Case &c : cases) {
    const std::string path = dir.write(".env", c.content);
    auto loaded = loadDotEnv(path);
    ASSERT_TRUE(loaded) << c.content << ": " << loaded.error().message();
    EXPECT_EQ(*loaded, c.want) << c.content;
  }
}

TEST(LoadDotEnv, ErrorsNameFileAndLine) {
  TempDir dir;
  struct Case {
    const char *content;
    int line;
  };
  const Case cases[] = {
      {"# header\n\nNOEQUALS\n", 3},
      {"A=1\n = value\n", 2},
      {"export =x\n", 1},
  };
  for (const Case &c : cases) {
    const std::string path = dir.write("vars.env", c.content);
    auto loaded = loadDotEnv(path);
    ASSERT_FALSE(loaded) << c.content;
    EXPECT_EQ(loaded.error().message(), path + ":" + std::to_string(c.line) + ": want KEY=VALUE");
  }
}

// A file that does not exist means no variables, while a path that exists but cannot be read as a
// file, here a directory, is an error.
TEST(LoadDotEnv, MissingFileIsEmptyAndLongLineFails) {
  TempDir dir;
  auto missing = loadDotEnv(dir.path() + "/absent.env");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  // This line has 2 + 65533 = 65535 bytes, or 65536 with its newline, and still loads. The B line
  // below has 2 + 65536 = 65538 bytes before its newline and is refused, with its own line number
  // 2.
  const std::string fits = "A=" + std::string(64 * 1024 - 3, 'x') + "\n";
  ASSERT_TRUE(loadDotEnv(dir.write("fits.env", fits)));
  const std::string path = dir.write("long.env", "A=1\nB=" + std::string(64 * 1024, 'x') + "\n");
  auto tooLong = loadDotEnv(path);
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error().message().find(path + ":2: token too long"), std::string::npos);

  auto directory = loadDotEnv(dir.path());
  EXPECT_FALSE(directory) << "a variables file that cannot be read is an error";
}

TEST(RenderStackVars, Forms) {
  const Lookup lookup = mapLookup({{"SET", "value"}, {"EMPTY", ""}});
  struct Case {
    const char *text;
    const char *want;
  };
  // With - the default replaces an unset variable only; with :- it also replaces an empty one, so
  // ${EMPTY-fallback} renders as nothing and ${EMPTY:-fallback} as fallback. $$ gives one $, which
  // is how $${SET} comes out as the text ${SET}. Anything that is not a well-formed reference,
  // such as $SET, ${1X} or $ {SET}, passes through unchanged, and so does a line that starts with
  // # after its blanks.
  const Case cases[] = {
      {"a: ${SET}\n", "a: value\n"},
      {"a: ${EMPTY}\n", "a: \n"},
      {"a: ${UNSET-fallback}\n", "a: fallback\n"},
      {"a: ${UNSET:-fallback}\n", "a: fallback\n"},
      {"a: ${EMPTY-fallback}\n", "a: \n"},
      {"a: ${EMPTY:-fallback}\n", "a: fallback\n"},
      {"a: ${SET:-fallback}\n", "a: value\n"},
      {"a: ${UNSET:-}\n", "a: \n"},
      {"a: ${UNSET-${SET}}\n", "a: ${SET}\n"}, // the default is literal and ends at the first }
      {"price: $$5 and $${SET}\n", "price: $5 and ${SET}\n"},
      {"a: $SET ${1X} $ {SET}\n", "a: $SET ${1X} $ {SET}\n"},
      {"  # ${UNSET} stays in a comment\nb: 1", "  # ${UNSET} stays in a comment\nb: 1"},
      {"a: ${SET}${SET}$$$$\n", "a: valuevalue$$\n"},
      {"no newline at the end ${SET}", "no newline at the end value"},
      {"", ""},
  };
  for (const Case &c : cases) {
    auto rendered = renderStackVars("s.yaml", c.text, lookup);
    ASSERT_TRUE(rendered) << c.text << ": " << rendered.error().message();
    EXPECT_EQ(*rendered, c.want) << c.text;
  }
}

TEST(RenderStackVars, ValueIsInsertedWithoutRescanning) {
  // The value itself looks like a template. A second pass would report B as unset and shrink $$ to
  // $, so both must come out as they went in.
  const Lookup lookup = mapLookup({{"A", "${B} $$"}});
  auto rendered = renderStackVars("s.yaml", "x: ${A}\n", lookup);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(*rendered, "x: ${B} $$\n");
}

TEST(RenderStackVars, ReportsEveryUnsetVariableWithItsLine) {
  const std::string text = "a: 1\nb: 2\nc: ${VAR}\n# ${OTHER}\nd: ${OTHER:-x}\ne: 5\n"
                           "f: ${VAR} and ${MORE}\n";
  auto rendered = renderStackVars("dir/s.yaml", text, mapLookup({}));
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().message(), "unresolved variables - nothing was sent:\n"
                                        "  dir/s.yaml:3: ${VAR} is not set (environment or .env)\n"
                                        "  dir/s.yaml:7: ${VAR} is not set (environment or .env)\n"
                                        "  dir/s.yaml:7: ${MORE} is not set (environment or .env)");
}

TEST(RenderStackVars, RefusesAValueWithALineBreak) {
  // Each value would otherwise add a key of its own to the object it is written into.
  const Lookup lookup = mapLookup({{"LF", "x\ninjected: 1"}, {"CR", "x\rinjected: 1"}});
  // A default is no way out: LF is set and not empty, so ${LF:-fine} and ${LF-fine} still choose
  // the value with the line break and are refused.
  for (const char *text : {"a: 1\nb: ${LF}\n", "a: 1\nb: ${CR}\n", "a: 1\nb: ${LF:-fine}\n",
                           "a: 1\nb: ${LF-fine}\n"}) {
    auto rendered = renderStackVars("s.yaml", text, lookup);
    ASSERT_FALSE(rendered) << text;
    const std::string name = std::string(text).find("CR") != std::string::npos ? "CR" : "LF";
    EXPECT_EQ(rendered.error().message(),
              "s.yaml:2: the value of ${" + name +
                  "} holds a line break (a substituted value must be one line) - nothing was sent")
        << text;
  }
}

TEST(MakeLookup, EnvironmentWinsEvenWhenEmpty) {
  // An empty value in the environment still counts as set and hides the one from the file.
  const EnvGuard empty("VANTOR_STACK_TEST_EMPTY", "");
  const Lookup lookup = makeLookup(
      {{"VANTOR_STACK_TEST_EMPTY", "from file"}, {"VANTOR_STACK_TEST_FILE_ONLY", "file"}});
  EXPECT_EQ(lookup("VANTOR_STACK_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(lookup("VANTOR_STACK_TEST_FILE_ONLY"), std::optional<std::string>("file"));
  // Relies on the test process having no variable of this name.
  EXPECT_EQ(lookup("VANTOR_STACK_TEST_NOWHERE"), std::nullopt);

  // Both references see the empty value from the environment: the plain one renders as nothing and
  // the :- one takes its default. The text "from file" must not appear in either.
  auto rendered = renderStackVars("s.yaml",
                                  "a: '${VANTOR_STACK_TEST_EMPTY}'\nb: "
                                  "${VANTOR_STACK_TEST_EMPTY:-default}\n",
                                  lookup);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(*rendered, "a: ''\nb: default\n");
}

// The starting point for the validation cases. It passes as it stands when the lookup holds
// HF_TOKEN, so an error in a case comes from the change that case makes.
StackFile validStack() {
  StackFile stack;
  stack.name = "demo";
  stack.secrets = {{"hf-token", "HF_TOKEN", ""}};
  stack.placements.resize(1);
  stack.placements[0].name = "qwen";
  stack.agents.resize(1);
  stack.agents[0].name = "qwen"; // the same name in another kind is fine
  return stack;
}

TEST(Validate, FirstFailureInOrder) {
  const Lookup lookup = mapLookup({{"HF_TOKEN", "hf_x"}, {"BLANK", ""}});
  struct Case {
    const char *what;
    std::function<void(StackFile &)> change;
    // A nullptr asks only for some error that begins with "stack name ", without spelling out the
    // long text again.
    const char *want; // empty: valid
  };
  const Case cases[] = {
      {"valid", [](StackFile &) {}, ""},
      {"name with a blank", [](StackFile &s) { s.name = "my stack"; },
       "stack name \"my stack\": want a label value (1-63 characters [A-Za-z0-9._-], alphanumeric "
       "at both ends) - set name: in the file"},
      {"name of 64 characters", [](StackFile &s) { s.name = std::string(64, 'a'); }, nullptr},
      {"name of 63 characters", [](StackFile &s) { s.name = std::string(63, 'a'); }, ""},
      {"name ending in a dot", [](StackFile &s) { s.name = "a."; }, nullptr},
      {"dotted name", [](StackFile &s) { s.name = "a.b-c_d"; }, ""},
      {"reservations", [](StackFile &s) { s.reservations = {apitypes::Json::object()}; },
       "reservations: the API has no customer route for capacity reservations yet - order "
       "placements (a placement books its own capacity)"},
      {"secret without a name", [](StackFile &s) { s.secrets[0].name = ""; },
       "secret without a name"},
      {"secret without fromEnv", [](StackFile &s) { s.secrets[0].fromEnv = ""; },
       "secret \"hf-token\": fromEnv names the variable that holds the value (values never live "
       "in the file)"},
      {"secret variable empty", [](StackFile &s) { s.secrets[0].fromEnv = "BLANK"; },
       "secret \"hf-token\": BLANK is not set (environment or .env)"},
      {"secret variable unset", [](StackFile &s) { s.secrets[0].fromEnv = "NOPE"; },
       "secret \"hf-token\": NOPE is not set (environment or .env)"},
      {"two credentials",
       [](StackFile &s) {
         s.credentials.resize(2);
         s.credentials[0].name = s.credentials[1].name = "c";
       },
       "credential \"c\" appears twice"},
      {"model store without a name", [](StackFile &s) { s.modelStores.resize(1); },
       "modelStore without a name"},
      {"two placements", [](StackFile &s) { s.placements.push_back(s.placements[0]); },
       "placement \"qwen\" appears twice"},
      {"foreign stack label",
       [](StackFile &s) {
         // The label key stack is tied to the name of the stack: other is refused in a stack
         // called demo, while the next case shows that the value demo is accepted.
         s.placements[0].labels = {{"stack", "other"}};
       },
       "placement \"qwen\": label stack=\"other\" contradicts the stack name \"demo\""},
      {"own stack label",
       [](StackFile &s) {
         s.placements[0].labels = {{"stack", "demo"}};
       },
       ""},
      {"two adapters",
       [](StackFile &s) {
         s.adapters.resize(2);
         s.adapters[0].name = s.adapters[1].name = "a";
       },
       "adapter \"a\" appears twice"},
      {"agent without a name", [](StackFile &s) { s.agents[0].name = ""; }, "agent without a name"},
      {"stack name checked before the rest",
       [](StackFile &s) {
         // Two things are wrong at once. The expected error is about the name, which proves that
         // it is checked before the reservations.
         s.name = "";
         s.reservations = {apitypes::Json::object()};
       },
       nullptr},
  };
  for (const Case &c : cases) {
    // Built anew for each case, so no change carries over into the next one.
    StackFile stack = validStack();
    c.change(stack);
    Status valid = validate(stack, lookup);
    // The pointer is tested first, because making a std::string from nullptr is undefined.
    if (c.want != nullptr && std::string(c.want).empty()) {
      EXPECT_TRUE(valid) << c.what << ": " << valid.error().message();
    } else if (c.want == nullptr) {
      ASSERT_FALSE(valid) << c.what;
      EXPECT_EQ(valid.error().message().rfind("stack name ", 0), 0u) << c.what;
    } else {
      ASSERT_FALSE(valid) << c.what;
      EXPECT_EQ(valid.error().message(), c.want) << c.what;
    }
  }
}

TEST(LoadStack, DefaultNameVariablesAndStrictKeys) {
  TempDir dir;
  // With an empty second argument, loadStack uses the .env in the directory of the stack file.
  dir.write(".env", "IMAGE=vllm/vllm-openai:v1\nTOKEN=t\n");
  // There is no name key, so the stack is named after the file: demo-stack.yaml gives demo-stack.
  // The part after --- is a second document with a key that would be refused; the load succeeds
  // because only the first document is read.
  const std::string path = dir.write("demo-stack.yaml", "secrets:\n"
                                                        "  - name: tok\n"
                                                        "    fromEnv: TOKEN\n"
                                                        "placements:\n"
                                                        "  - name: qwen\n"
                                                        "    serving:\n"
                                                        "      image: ${IMAGE}\n"
                                                        "      args: []\n"
                                                        "---\n"
                                                        "not: read\n");
  auto loaded = loadStack(path, "");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->file.name, "demo-stack");
  ASSERT_EQ(loaded->file.placements.size(), 1u);
  EXPECT_EQ(loaded->file.placements[0].serving->image, "vllm/vllm-openai:v1");
  // Records which serving lists the file spells out. The parsed list alone cannot tell args: []
  // from no args at all, since both are empty.
  ASSERT_EQ(loaded->servingKeys.size(), 1u);
  EXPECT_TRUE(loaded->servingKeys[0].args) << "an empty list given in the file counts as given";
  EXPECT_FALSE(loaded->servingKeys[0].command);
  EXPECT_EQ(loaded->lookup("TOKEN"), std::optional<std::string>("t"));

  struct Case {
    const char *file;
    const char *content;
    const char *want; // the error after "parsing <path>: " or "<path>: "
  };
  // The first three fail while parsing, and an unknown key is reported with its own line. The last
  // one parses, but its file name gives the stack name "my stack", which validation refuses, so
  // its message lacks the parsing prefix.
  const Case cases[] = {
      {"typo.yaml", "name: x\nplacement:\n  - name: a\n",
       "parsing %s: yaml: line 2: unknown key "
       "\"placement\""},
      {"field.yaml", "placements:\n  - name: a\n    flavour: x\n",
       "parsing %s: yaml: line 3: unknown key \"flavour\""},
      {"empty.yaml", "", "parsing %s: yaml: the document is empty"},
      {"my stack.yaml", "agents: []\n",
       "%s: stack name \"my stack\": want a label value "
       "(1-63 characters [A-Za-z0-9._-], alphanumeric at both "
       "ends) - set name: in the file"},
  };
  for (const Case &c : cases) {
    const std::string file = dir.write(c.file, c.content);
    auto failed = loadStack(file, "");
    ASSERT_FALSE(failed) << c.file;
    std::string want = c.want;
    // The path is known only at run time, once the temporary directory has its name, so the table
    // holds %s in its place.
    want.replace(want.find("%s"), 2, file);
    EXPECT_EQ(failed.error().message(), want);
  }

  auto missing = loadStack(dir.path() + "/absent.yaml", "");
  ASSERT_FALSE(missing);
  // Only the start with the path is compared; the reason that follows is left open.
  EXPECT_EQ(missing.error().message().rfind("open " + dir.path() + "/absent.yaml: ", 0), 0u);

  // The stack file loaded fine above, so the error can only come from the variables file named
  // here, and it carries that file's path and line.
  const std::string badEnv = dir.write("bad.env", "JUNK\n");
  auto envError = loadStack(path, badEnv);
  ASSERT_FALSE(envError);
  EXPECT_EQ(envError.error().message(), badEnv + ":1: want KEY=VALUE");
}

TEST(LoadStack, DeletingNeedsOnlyTheVariablesNamesDependOn) {
  TempDir dir;
  // Nothing in the environment or .env: every variable below is unset.
  const std::string path =
      dir.write("demo.yaml", "name: demo\n"
                             "secrets:\n"
                             "  - name: hf-token\n"
                             "    fromEnv: VANTOR_STACK_TEST_TOKEN\n"
                             "placements:\n"
                             "  - name: qwen\n"
                             "    replicas: ${VANTOR_STACK_TEST_REPLICAS}\n"
                             "    serving: {image: \"${VANTOR_STACK_TEST_IMAGE}\", "
                             "endpoint: {port: ${VANTOR_STACK_TEST_PORT}}}\n"
                             "agents:\n"
                             "  - name: helper\n"
                             "    enabled: ${VANTOR_STACK_TEST_FLAG}\n");
  // Names and kinds are enough for a delete, so the unset variables in replicas, image, port and
  // enabled do not stop it.
  auto loaded = loadStack(path, "", StackUse::Delete);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->file.name, "demo");
  ASSERT_EQ(loaded->file.secrets.size(), 1u);
  EXPECT_EQ(loaded->file.secrets[0].name, "hf-token");
  ASSERT_EQ(loaded->file.placements.size(), 1u);
  EXPECT_EQ(loaded->file.placements[0].name, "qwen");
  ASSERT_EQ(loaded->file.agents.size(), 1u);
  EXPECT_EQ(loaded->file.agents[0].name, "helper");

  auto applied = loadStack(path, "");
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(),
            "unresolved variables - nothing was sent:\n  " + path +
                ":7: ${VANTOR_STACK_TEST_REPLICAS} is not set (environment or .env)\n  " + path +
                ":8: ${VANTOR_STACK_TEST_IMAGE} is not set (environment or .env)\n  " + path +
                ":8: ${VANTOR_STACK_TEST_PORT} is not set (environment or .env)\n  " + path +
                ":11: ${VANTOR_STACK_TEST_FLAG} is not set (environment or .env)");

  // Variables a name, the stack name or a kind depends on are still required, and only they are
  // named; a file that cannot be read without them names every unset variable.
  const struct {
    const char *content;
    std::vector<int> lines; // of the variables named in the error
  } cases[] = {
      {"placements:\n  - name: qwen-${VANTOR_STACK_TEST_SUFFIX}\n    replicas: "
       "${VANTOR_STACK_TEST_REPLICAS}\n  - name: \"${VANTOR_STACK_TEST_SUFFIX}\"\n",
       {2, 4}},
      {"name: ${VANTOR_STACK_TEST_STACK}\nagents: [{name: a, enabled: "
       "${VANTOR_STACK_TEST_FLAG}}]\n",
       {1}},
      {"${VANTOR_STACK_TEST_KIND}:\n  - name: a\n    image: ${VANTOR_STACK_TEST_IMAGE}\n", {1, 3}},
  };
  for (const auto &c : cases) {
    const std::string file = dir.write("case.yaml", c.content);
    auto failed = loadStack(file, "", StackUse::Delete);
    ASSERT_FALSE(failed) << c.content;
    const std::string message = failed.error().message();
    EXPECT_EQ(message.rfind("unresolved variables - nothing was sent:\n", 0), 0u) << message;
    // No case is longer than four lines, so this range also proves that lines with unneeded
    // variables are not named.
    for (int line = 1; line <= 4; ++line) {
      const bool named = std::ranges::find(c.lines, line) != c.lines.end();
      EXPECT_EQ(message.find(file + ":" + std::to_string(line) + ": ") != std::string::npos, named)
          << line << " in " << message;
    }
  }
}

TEST(Validate, DeletingLooksAtNoSecretValue) {
  StackFile stack = validStack();
  // An empty fromEnv is an error when applying, which needs the secret's value, but not when
  // deleting, which needs only its name.
  stack.secrets[0].fromEnv = "";
  EXPECT_FALSE(validate(stack, mapLookup({}), StackUse::Apply));
  EXPECT_TRUE(validate(stack, mapLookup({}), StackUse::Delete));
  // The copy has the same name. Duplicates are still refused for a delete, even though the missing
  // fromEnv is not.
  stack.secrets.push_back(stack.secrets[0]);
  const Status twice = validate(stack, mapLookup({}), StackUse::Delete);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "secret \"hf-token\" appears twice");
}

// Only the last extension goes, so a.b.yaml keeps its first dot. The directory is dropped as well,
// and a name without an extension stays whole.
TEST(DefaultStackName, LastExtensionRemoved) {
  EXPECT_EQ(defaultStackName("prod.yaml"), "prod");
  EXPECT_EQ(defaultStackName("dir.d/a.b.yaml"), "a.b");
  EXPECT_EQ(defaultStackName("/x/stack"), "stack");
}

} // namespace
} // namespace vantor::cli
