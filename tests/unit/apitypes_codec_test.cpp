/*
 * Exercises the JSON and YAML codecs and both writers on two small records. VANTOR_FIELDS gives
 * each member a key and an omission mode, and encoding and decoding both go by that list. Text is
 * decoded into a record, toJson turns the record into a document, and writeJSON or writeYAML turns
 * the document into text. The failure cases pin the error messages, with the member path for JSON
 * and the line for YAML.
 */
#include "apitypes/fields.h"
#include "apitypes/json_codec.h"
#include "apitypes/json_writer.h"
#include "apitypes/yaml_codec.h"
#include "apitypes/yaml_writer.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

struct Inner {
  std::string image;
  std::vector<std::string> args;
};
// An empty image is still written, but empty args are dropped: Inner{"img", {}} becomes
// {"image":"img"}.
VANTOR_FIELDS(Inner, (image, "image", kAlways), (args, "args", kOmitEmpty))

struct Outer {
  std::string name;
  std::int32_t replicas = 0;
  std::optional<Inner> serving;
  // Optional, so that a set 0 is written while an absent value is not. The plain replicas above
  // loses its 0 under the same mode.
  std::optional<std::int32_t> used;
  std::vector<std::string> items;
  std::map<std::string, std::string> labels;
  // With kPresent a list that is set but empty is written as [], and only an absent one is left
  // out.
  std::optional<std::vector<std::string>> teams;
  std::optional<Timestamp> createdAt;
  // Holds any JSON value. It is null until set and, being kAlways, is then written as null.
  Json rendered;
  double price = 0;
  // The elements are optional so that a null inside the list keeps its place.
  std::vector<std::optional<double>> values;
};
// The order of this list is the order of the written keys, which the expected texts below depend
// on.
VANTOR_FIELDS(Outer, (name, "name", kAlways), (replicas, "replicas", kOmitEmpty),
              (serving, "serving", kOmitEmpty), (used, "used", kOmitEmpty),
              (items, "items", kAlways), (labels, "labels", kOmitEmpty), (teams, "teams", kPresent),
              (createdAt, "createdAt", kOmitEmpty), (rendered, "rendered", kAlways),
              (price, "price", kOmitEmpty), (values, "values", kOmitEmpty))

TEST(JsonCodec, OmissionFollowsTheFieldModes) {
  Outer empty;
  EXPECT_EQ(writeJSON(toJson(empty), 0), R"({"name":"","items":[],"rendered":null})");

  Outer full;
  full.name = "a<b>";
  full.replicas = 2;
  full.serving = Inner{"img", {}};
  // Present although zero, so the text below contains "used":0.
  full.used = 0;
  // The map sorts its keys, so a comes out before z, whereas the parsed document in rendered keeps
  // the order it was given in, z before a.
  full.labels = {{"z", "1"}, {"a", "2"}};
  full.teams = std::vector<std::string>{};
  full.rendered = Json::parse(R"({"z":1,"a":[true,null]})");
  full.price = 2.5;
  full.values = {1.5, std::nullopt, 2.0};
  EXPECT_EQ(
      writeJSON(toJson(full), 0),
      R"({"name":"a\u003cb\u003e","replicas":2,"serving":{"image":"img"},"used":0,)"
      R"("items":[],"labels":{"a":"2","z":"1"},"teams":[],"rendered":{"z":1,"a":[true,null]},)"
      R"("price":2.5,"values":[1.5,null,2]})");
}

TEST(JsonCodec, DecodesKnownMembersIgnoresUnknownAndNamesThePathOfErrors) {
  Outer out;
  // Without the strict option the unknown member extra is skipped together with the object nested
  // in it.
  ASSERT_TRUE(decodeJSON(
      R"({"name":"x","extra":{"deep":1},"serving":{"image":"i","args":["a"]},)"
      R"("used":null,"values":[1,null],"teams":[],"createdAt":"2026-01-02T03:04:05.5Z"})",
      out));
  EXPECT_EQ(out.name, "x");
  ASSERT_TRUE(out.serving);
  EXPECT_EQ(out.serving->args, std::vector<std::string>{"a"});
  // A null member leaves the optional empty; it does not become 0.
  EXPECT_FALSE(out.used);
  ASSERT_TRUE(out.teams);
  EXPECT_TRUE(out.teams->empty());
  ASSERT_EQ(out.values.size(), 2u);
  EXPECT_FALSE(out.values[1]);
  ASSERT_TRUE(out.createdAt);
  EXPECT_EQ(toJson(out)["createdAt"], "2026-01-02T03:04:05.5Z");

  // The path leads from the root to the failing value, with list positions in brackets, and $
  // stands for the root itself. 3000000000 is a whole number but above the int32 limit of
  // 2147483647, so it gets the overflow message and not the one for 1.5.
  struct Case {
    const char *json;
    const char *error;
  } cases[] = {
      {R"({"replicas":"2"})", "replicas: cannot decode string as int32"},
      {R"({"replicas":1.5})", "replicas: cannot decode number 1.5 as int32"},
      {R"({"replicas":3000000000})", "replicas: number 3000000000 overflows int32"},
      {R"({"serving":{"args":[1]}})", "serving.args[0]: cannot decode number 1 as string"},
      {R"([1])", "$: cannot decode array as object"},
  };
  for (const auto &c : cases) {
    Outer o;
    auto status = decodeJSON(c.json, o);
    ASSERT_FALSE(status) << c.json;
    EXPECT_EQ(status.error().message(), c.error);
  }
  Outer strict;
  auto status = decodeJSON(R"({"name":"x","nope":1})", strict, {.strict = true});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "$: unknown member nope");
  // Searching backwards from position 0 tests for a prefix; the rest of the syntax message is left
  // open.
  EXPECT_EQ(decodeJSON("{", strict).error().message().rfind("invalid JSON: ", 0), 0u);
}

TEST(JsonWriter, NumbersInShortestFormAndIndentation) {
  // Whole values lose their decimal point, and exponents carry no padding zero: 1e-7, not 1e-07.
  struct Case {
    double value;
    const char *text;
  } cases[] = {{100.0, "100"}, {0.1, "0.1"},   {1e21, "1e+21"},
               {1e-7, "1e-7"}, {-2.5, "-2.5"}, {123456789.0, "123456789"},
               {0, "0"}};
  for (const auto &c : cases)
    EXPECT_EQ(formatDouble(c.value), c.text);
  // The default indent is two spaces per level, and empty objects and arrays stay on one line.
  EXPECT_EQ(writeJSON(Json::parse(R"({"a":[1,{"b":{}}],"c":[]})")),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": {}\n    }\n  ],\n  \"c\": []\n}");
  // The byte ff is not valid UTF-8 and is replaced by U+FFFD. In the call after this one the
  // literal is split after \x9b because a hex escape takes in every hex digit that follows, so the
  // 2 would otherwise join it.
  EXPECT_EQ(writeJSON(Json("\xE2\x80\xA8 \xff ok \x01")), "\"\\u2028 \\ufffd ok \\u0001\"");
  // Controls a terminal would obey are escaped; the JSON value is the same.
  EXPECT_EQ(writeJSON(Json("\x1b]0;t\x07 \xc2\x9b"
                           "2J \x7f")),
            "\"\\u001b]0;t\\u0007 \\u009b2J \\u007f\"");
}

TEST(YamlWriter, BlockStyleWithFourSpaces) {
  // Strings that would read back as another type must be quoted: "1", "true" and the key n, which
  // YAML 1.1 readers can take for a boolean. The note has no final newline, hence the |- block,
  // which strips it.
  Json doc = Json::parse(R"({"name":"x","serving":{"image":"i","args":["--a","1"],)"
                         R"("env":[{"name":"A","value":"true"}]},"items":[],"labels":{},)"
                         R"("note":"line1\nline2","n":null,"ok":true,"price":1.5})");
  EXPECT_EQ(writeYAML(doc), "name: x\n"
                            "serving:\n"
                            "    image: i\n"
                            "    args:\n"
                            "        - --a\n"
                            "        - \"1\"\n"
                            "    env:\n"
                            "        - name: A\n"
                            "          value: \"true\"\n"
                            "items: []\n"
                            "labels: {}\n"
                            "note: |-\n"
                            "    line1\n"
                            "    line2\n"
                            "\"n\": null\n"
                            "ok: true\n"
                            "price: 1.5\n");
}

TEST(YamlCodec, RoundTripsThroughTheWriterAndDecodesTypeDirected) {
  Outer out;
  // The type of the member decides how a plain scalar is read: 123 becomes text for name, and yes
  // stays text in labels. Inside rendered no type is given, so 1 turns into a number while the
  // quoted '2' remains a string.
  ASSERT_TRUE(decodeYAML("name: 123\nreplicas: 3\nserving:\n  image: i\nrendered:\n  k: [1, "
                         "'2', x]\nlabels:\n  a: yes\nunknown: 1\n",
                         out));
  EXPECT_EQ(out.name, "123");
  EXPECT_EQ(out.replicas, 3);
  EXPECT_EQ(writeJSON(out.rendered, 0), R"({"k":[1,"2","x"]})");
  EXPECT_EQ(out.labels.at("a"), "yes");

  // The records are compared through their JSON text, which covers each member that is written.
  Outer back;
  ASSERT_TRUE(decodeYAML(writeYAML(toJson(out)), back));
  EXPECT_EQ(writeJSON(toJson(back)), writeJSON(toJson(out)));

  struct Case {
    const char *yaml;
    bool strict;
    const char *error;
  } cases[] = {
      {"name: x\n\nnope: 1\n", true, "yaml: line 3: unknown key \"nope\""},
      {"serving:\n  image: i\n  bad: 2\n", true, "yaml: line 3: unknown key \"bad\""},
      {"replicas: many\n", false, "yaml: line 1: cannot decode \"many\" as int32"},
      {"name: a\nname: b\n", false, "yaml: line 2: key \"name\" is given more than once"},
      {"", true, "yaml: the document is empty"},
      {"name: [\n", false, "yaml: line 2: "},
  };
  for (const auto &c : cases) {
    Outer o;
    auto status = decodeYAML(c.yaml, o, {.strict = c.strict});
    ASSERT_FALSE(status) << c.yaml;
    // Compares only the start of the message, since the last case gives no more than the line.
    EXPECT_EQ(status.error().message().rfind(c.error, 0), 0u)
        << c.yaml << " -> " << status.error().message();
  }
}

} // namespace
} // namespace vantor::apitypes
