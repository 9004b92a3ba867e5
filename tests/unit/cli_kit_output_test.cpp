/*
 * Pins down what printStructured writes for a given output format and what its result tells the
 * caller. The result has three outcomes: an error, true when the value was printed, and false when
 * the format is a table and the caller has to print it. The tests print small values into a string
 * stream and compare the exact bytes, so a change in indentation, key order or escaping shows up
 * here.
 */
#include "apitypes/domain.h"
#include "apitypes/page.h"
#include "cli/kit/output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

struct Item {
  std::string name;
  std::string phase;
};
// The phase key disappears when the string is empty, as the second items in the JSON and YAML
// tests show.
VANTOR_FIELDS(Item, (name, "name", kAlways), (phase, "phase", kOmitEmpty));

OutputFormat withOutput(std::string output) {
  return OutputFormat{std::move(output), nullptr};
}

TEST(PrintStructured, TableIsLeftToTheCaller) {
  for (const char *output : {"", "table"}) {
    std::ostringstream out;
    const auto handled = printStructured(withOutput(output), out, apitypes::Json{{"a", 1}});
    ASSERT_TRUE(handled.has_value()) << output;
    EXPECT_FALSE(*handled) << output;
    EXPECT_EQ(out.str(), "") << output;
  }
}

TEST(PrintStructured, JsonIsIndentedHtmlSafeAndEndsWithANewline) {
  apitypes::Page<Item> page;
  page.items = {{"a<b>&c", "Live"}, {"x\u2028y\u2029z", ""}};
  page.nextCursor = "c2";
  page.hasMore = true;
  std::ostringstream out;
  const auto handled = printStructured(withOutput("json"), out, page);
  ASSERT_TRUE(handled.has_value());
  EXPECT_TRUE(*handled);
  EXPECT_EQ(out.str(), R"({
  "items": [
    {
      "name": "a\u003cb\u003e\u0026c",
      "phase": "Live"
    },
    {
      "name": "x\u2028y\u2029z"
    }
  ],
  "nextCursor": "c2",
  "hasMore": true
}
)");
}

TEST(PrintStructured, AnEmptyListIsAnEmptyArray) {
  std::ostringstream out;
  // An empty cursor and a false hasMore are left out, but items stays as [] so that a reader can
  // loop over it without a null check.
  ASSERT_TRUE(printStructured(withOutput("json"), out, apitypes::Page<Item>{}).has_value());
  EXPECT_EQ(out.str(), "{\n  \"items\": []\n}\n");
}

TEST(PrintStructured, YamlIsBlockStyleIndentedByFour) {
  apitypes::Page<Item> page;
  // The name "true" must come out quoted, or a YAML reader would take it for a boolean.
  page.items = {{"qwen", "Live"}, {"true", ""}};
  std::ostringstream out;
  const auto handled = printStructured(withOutput("yaml"), out, page);
  ASSERT_TRUE(handled.has_value());
  EXPECT_TRUE(*handled);
  EXPECT_EQ(out.str(), "items:\n"
                       "    - name: qwen\n"
                       "      phase: Live\n"
                       "    - name: \"true\"\n");
}

TEST(PrintStructured, DomainListsUseLowerCaseKeysInYamlOnly) {
  apitypes::DomainList list;
  std::ostringstream yaml, json;
  ASSERT_TRUE(printStructured(withOutput("yaml"), yaml, list));
  EXPECT_EQ(yaml.str(), "items: []\nnextcursor: \"\"\nhasmore: false\n");
  ASSERT_TRUE(printStructured(withOutput("json"), json, list));
  EXPECT_EQ(json.str(), "{\n  \"items\": []\n}\n");
}

TEST(PrintStructured, AnUnknownFormatIsHandledWithAnError) {
  struct Case {
    const char *output, *message;
  };
  // Format names are matched by case, and the message quotes the name with control characters
  // escaped: a real tab appears as \t.
  const Case cases[] = {
      {"xml", "unknown output format \"xml\" (want table, json, or yaml)"},
      {"JSON", "unknown output format \"JSON\" (want table, json, or yaml)"},
      {"tab\tle", "unknown output format \"tab\\tle\" (want table, json, or yaml)"},
  };
  for (const Case &c : cases) {
    std::ostringstream out;
    const auto handled = printStructured(withOutput(c.output), out, Item{"a", "b"});
    ASSERT_FALSE(handled.has_value()) << c.output;
    EXPECT_EQ(handled.error().message(), c.message);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(PrintStructured, AFailingWriterIsAnError) {
  std::ostringstream out;
  // With badbit set beforehand, writes to the stream fail silently, so the error can only come
  // from checking the stream's state.
  out.setstate(std::ios::badbit);
  const auto handled = printStructured(withOutput("json"), out, Item{"a", "b"});
  ASSERT_FALSE(handled.has_value());
  EXPECT_EQ(handled.error().message(), "writing the output failed");
}

} // namespace
} // namespace vantor::cli
