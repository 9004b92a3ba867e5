#include "jq/filter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::jq {
namespace {

std::shared_ptr<Filter> compiled(const std::string &program, std::ostream &diagnostics) {
  auto filter = Filter::compile(program, diagnostics);
  EXPECT_TRUE(filter.has_value()) << program << ": " << filter.error().message();
  return filter ? *filter : nullptr;
}

struct FilterRun {
  std::string out;
  std::string error; // empty when the run succeeded
};

FilterRun runFilter(const std::string &program, const std::string &document) {
  std::ostringstream diagnostics;
  const auto filter = compiled(program, diagnostics);
  if (filter == nullptr) return {"", "did not compile"};
  std::ostringstream out;
  const Status status = filter->run(document, out);
  return {out.str(), status ? "" : status.error().message()};
}

const char *kPlacements = R"({
  "items": [
    {"name": "qwen", "replicas": 2, "flavor": "r9700-1", "note": "a\u003cb"},
    {"name": "llama 3", "replicas": 1, "labels": {}}
  ]
})";

TEST(JqFilter, PrintsResultsLikeJqRaw) {
  struct Case {
    const char *program, *document, *out;
  } cases[] = {
      // Strings raw, one per line: no quotes, escapes undone.
      {".items[].name", kPlacements, "qwen\nllama 3\n"},
      {".items[0].note", kPlacements, "a<b\n"},
      {R"("tab\there")", "null", "tab\there\n"},
      // Numbers, booleans, null as JSON.
      {".items[].replicas", kPlacements, "2\n1\n"},
      {".items | length > 1", kPlacements, "true\n"},
      {".items[1].flavor", kPlacements, "null\n"},
      // Objects and arrays indented by two, strings inside them quoted.
      {".items[1] | {name, labels}", kPlacements,
       "{\n  \"name\": \"llama 3\",\n  \"labels\": {}\n}\n"},
      {"[.items[].name]", kPlacements, "[\n  \"qwen\",\n  \"llama 3\"\n]\n"},
      // Several results, of mixed kinds, one after another.
      {".items[0] | .name, .replicas, [.flavor]", kPlacements, "qwen\n2\n[\n  \"r9700-1\"\n]\n"},
      // No result prints nothing.
      {"empty", kPlacements, ""},
      {".items[] | select(.replicas > 5)", kPlacements, ""},
      // A null document is a document.
      {".", "null", "null\n"},
      {".foo", "null", "null\n"},
      // `halt` ends the run quietly after what was printed.
      {"1, halt, 2", "null", "1\n"},
  };
  for (const Case &c : cases) {
    const FilterRun run = runFilter(c.program, c.document);
    EXPECT_EQ(run.error, "") << c.program;
    EXPECT_EQ(run.out, c.out) << c.program;
  }
}

TEST(JqFilter, RuntimeErrorsCarryJqsMessageAfterEarlierResults) {
  struct Case {
    const char *program, *document, *out, *error;
  } cases[] = {
      {".foo", "[1]", "", R"(--jq: Cannot index array with string "foo")"},
      {".items[] | .name, .x.y", R"({"items":[{"name":"a","x":[]}]})", "a\n",
       R"(--jq: Cannot index array with string "y")"},
      {R"(error("no such thing"))", "null", "", "--jq: no such thing"},
      {R"(error({"code": 7}))", "null", "", R"(--jq: (not a string) {"code":7})"},
      {R"("gone\n" | halt_error)", "null", "", "--jq: gone"},
      {"input", "1", "", "--jq: No more inputs"},
  };
  for (const Case &c : cases) {
    const FilterRun run = runFilter(c.program, c.document);
    EXPECT_EQ(run.out, c.out) << c.program;
    EXPECT_EQ(run.error, c.error) << c.program;
  }
}

TEST(JqFilter, CompileErrorsNameTheExpressionAndJqsMessage) {
  struct Case {
    const char *program, *message;
  } cases[] = {
      {".items[", "invalid --jq expression \".items[\": syntax error, unexpected $end (Unix "
                  "shell quoting issues?) at <top-level>, line 1"},
      {"nosuchfunction", "invalid --jq expression \"nosuchfunction\": nosuchfunction/0 is not "
                         "defined at <top-level>, line 1"},
      {"$undefined", "invalid --jq expression \"$undefined\": $undefined is not defined at "
                     "<top-level>, line 1"},
      {R"(import "nowhere" as n; .)",
       "invalid --jq expression \"import \\\"nowhere\\\" as n; .\": module not found: nowhere"},
  };
  for (const Case &c : cases) {
    std::ostringstream diagnostics;
    const auto filter = Filter::compile(c.program, diagnostics);
    ASSERT_FALSE(filter.has_value()) << c.program;
    EXPECT_EQ(filter.error().message(), c.message);
    EXPECT_EQ(diagnostics.str(), "") << c.program;
  }
}

TEST(JqFilter, OneCompiledProgramRunsOnEveryDocument) {
  std::ostringstream diagnostics, out;
  const auto filter = compiled(".name", diagnostics);
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->run(R"({"name":"a"})", out));
  EXPECT_FALSE(filter->run("[]", out)); // an error in between leaves the program usable
  EXPECT_TRUE(filter->run(R"({"name":"b"})", out));
  EXPECT_EQ(out.str(), "a\nb\n");
}

TEST(JqFilter, DebugMessagesGoToTheDiagnosticStream) {
  std::ostringstream diagnostics, out;
  const auto filter = compiled(".a | debug | .b + 1", diagnostics);
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->run(R"({"a":{"b":1}})", out));
  EXPECT_EQ(out.str(), "2\n");
  EXPECT_EQ(diagnostics.str(), "[\"DEBUG:\",{\"b\":1}]\n");
}

TEST(JqFilter, AReplyShownOnceIsPrintedUnfilteredWhenTheProgramFails) {
  std::ostringstream diagnostics, out;
  const auto filter = compiled(".token.value", diagnostics);
  ASSERT_NE(filter, nullptr);
  filter->keepDocumentOnError();
  const std::string reply = "{\n  \"token\": \"vt_secret\"\n}";
  const Status status = filter->run(reply, out);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "--jq: Cannot index string with string \"value\" (the reply is "
            "shown only once, so it was printed unfiltered)");
  EXPECT_EQ(out.str(), reply + "\n");
}

} // namespace
} // namespace vantor::jq
