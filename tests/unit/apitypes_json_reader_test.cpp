// The pull reader against the DOM parser (the reference for what is JSON and what it reads as),
// its error texts, its nesting limit, and numbers at the limits of the records' integer widths.
#include "apitypes/json_codec.h"
#include "apitypes/json_document.h"
#include "apitypes/json_reader.h"
#include "apitypes/json_writer.h"
#include "apitypes/placement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vantor::apitypes {
namespace {

Result<Json> readDocument(std::string_view text) {
  JsonReader reader(text);
  Json value;
  VANTOR_TRY(reader.readValue(value));
  VANTOR_TRY(reader.finish());
  return value;
}

// The value with the type of every number spelled out, since 1, 1u and 1.0 compare equal.
std::string typedDump(const Json &value) {
  switch (value.type()) {
  case Json::value_t::number_unsigned:
    return "u" + value.dump();
  case Json::value_t::number_integer:
    return "i" + value.dump();
  case Json::value_t::number_float:
    return "f" + value.dump();
  case Json::value_t::array: {
    std::string out = "[";
    for (const auto &item : value)
      out += typedDump(item) + ",";
    return out + "]";
  }
  case Json::value_t::object: {
    std::string out = "{";
    for (const auto &[key, member] : value.items())
      out += Json(key).dump() + ":" + typedDump(member) + ",";
    return out + "}";
  }
  default:
    return value.dump();
  }
}

// The reader accepts `text` exactly when the DOM parser does, and reads the same value.
void expectReadLikeTheDocumentParser(const std::string &text) {
  const Result<Json> got = readDocument(text);
  const Json want = Json::parse(text, nullptr, false);
  ASSERT_EQ(got.has_value(), !want.is_discarded())
      << ::testing::PrintToString(text) << (got ? "" : "\n  " + got.error().message());
  EXPECT_EQ(checkJsonSyntax(text).has_value(), got.has_value()) << ::testing::PrintToString(text);
  if (got) {
    EXPECT_EQ(typedDump(*got), typedDump(want)) << ::testing::PrintToString(text);
  }
}

TEST(JsonReader, AcceptsAndReadsWhatTheDocumentParserDoes) {
  const std::string cases[] = {
      // literals and white space
      "null",
      "true",
      "false",
      " \t\r\n[ true , false ]\n ",
      "tru",
      "nul",
      "True",
      "\f1",
      "",
      "   ",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{,}",
      "{\"a\" 1}",
      "{\"a\":}",
      "{1:2}",
      "[1 2]",
      "{} x",
      "{}{}",
      "[]]",
      "\xEF\xBB\xBF{}",
      "\xEF\xBB{}",
      // strings and escapes
      R"("\" \\ \/ \b \f \n \r \t")",
      R"("\u00e9\u20AC\u0000")",
      R"("\ud83d\ude00")",
      R"("\uD83D\uDE00 ok")",
      R"("\ud83d")",
      R"("\ud83dx")",
      R"("\ud83d\u0041")",
      R"("\ude00")",
      R"("\u12g4")",
      R"("\u12")",
      R"("\x")",
      "\"a\x01b\"",
      "\"tab\tinside\"",
      "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
      "\"\xFF\"",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xE2\x82\"",
      "\"\xF4\x90\x80\x80\"",
      "\"unterminated",
      "\"a\\",
      // numbers
      "0",
      "-0",
      "-0.0",
      "01",
      "-01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "1.5e3",
      "1E-2",
      "2.5e+10",
      "1e400",
      "-1e400",
      "1e-400",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678901234567890",
      "[1.7976931348623157e308, 5e-324, 0.1]",
      // structure and duplicate keys (the last value wins, in the place of the first)
      R"({"a":1,"b":[{"c":{}},[]],"a":{"d":null}})",
      R"({"":0," ":1})",
      "[[[[[]]]]]",
  };
  for (const std::string &text : cases)
    expectReadLikeTheDocumentParser(text);
}

// Documents with random bytes replaced, inserted or removed: no disagreement in what is JSON.
TEST(JsonReader, AgreesWithTheDocumentParserOnMutatedDocuments) {
  const std::string seeds[] = {
      R"({"name":"q\u00e9n \ud83d\ude00","n":[0,-1,2.5e-3,18446744073709551615],"ok":true,)"
      R"("x":null,"o":{"a":[{}],"b":"<&>"}})",
      "[\"\xC3\xA9\xE2\x80\xA8\", -0.0, 1E+2, {\"k\" : [true, false, null]}]",
  };
  const char interesting[] = "\"\\u{}[],:0-.eE+ \n\tDd8ntf\x01\x80\xC3\xE2\xED\xF0\xFF";
  std::mt19937 random(20261201);
  for (const std::string &seed : seeds) {
    for (int round = 0; round < 4000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random() % text.size();
        const char byte = interesting[random() % (sizeof interesting - 1)];
        switch (random() % 3) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text.erase(at, 1);
        }
      }
      expectReadLikeTheDocumentParser(text);
    }
  }
}

TEST(JsonReader, SyntaxErrorsNameTheLineAndColumn) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"", "invalid JSON: line 1, column 1: unexpected end of input, expected a value"},
      {"{\n  \"a\": tru\n}", "invalid JSON: line 2, column 8: invalid literal, expected true"},
      {R"({"a":1,})", "invalid JSON: line 1, column 8: unexpected '}', expected a member name"},
      {"[1 2]",
       "invalid JSON: line 1, column 4: unexpected '2', expected ',' or ']' after an array item"},
      {"{} x", "invalid JSON: line 1, column 4: unexpected 'x' after the value"},
      {"[\"a\x01\"]",
       "invalid JSON: line 1, column 4: control character U+0001 in a string, it must be escaped"},
      {"\"\xFF\"", "invalid JSON: line 1, column 2: invalid UTF-8 in a string"},
      {R"(["\ud800"])", "invalid JSON: line 1, column 3: a high surrogate escape must be followed "
                        "by a low surrogate one"},
      {R"("\udc00")",
       "invalid JSON: line 1, column 2: a low surrogate escape must follow a high surrogate one"},
      {R"("\q")", "invalid JSON: line 1, column 2: invalid escape \\q in a string"},
      {"[1e400]", "invalid JSON: line 1, column 2: number 1e400 is out of range"},
      {"-x", "invalid JSON: line 1, column 2: invalid number, expected a digit after '-'"},
      {R"({"a":1)",
       "invalid JSON: line 1, column 7: unexpected end of input, expected ',' or '}' after an "
       "object member"},
  };
  for (const auto &c : cases) {
    const Status status = checkJsonSyntax(c.text);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().message(), c.error);
    Placement record;
    const Status decoded = decodeJSON(c.text, record);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().message(), c.error);
  }
}

TEST(JsonReader, RefusesNestingBeyondTheLimitWithoutRunningOutOfStack) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(checkJsonSyntax(nested(JsonReader::kMaxDepth)));
  EXPECT_TRUE(readDocument(nested(JsonReader::kMaxDepth)));
  EXPECT_EQ(checkJsonSyntax(nested(JsonReader::kMaxDepth + 1)).error().message(),
            "invalid JSON: line 1, column 513: nesting deeper than 512 levels");
  EXPECT_FALSE(readDocument(nested(JsonReader::kMaxDepth + 1)));
  EXPECT_FALSE(checkJsonSyntax(nested(1000000)));

  // In a record: one level is the record itself, in a passed-through member or a skipped one.
  for (const char *key : {"rendered", "unknown"}) {
    for (int depth : {JsonReader::kMaxDepth - 1, JsonReader::kMaxDepth, 1000000}) {
      DryRunResult result;
      const std::string text = std::string(R"({")") + key + "\":" + nested(depth) + "}";
      const Status status = decodeJSON(text, result);
      EXPECT_EQ(status.has_value(), depth < JsonReader::kMaxDepth) << key << " " << depth;
    }
  }
}

// A hundred thousand levels in every position of a record: in a known member of each kind, in
// a list item, a map value, a passed-through value, an unknown member, and after a member that
// sends the direct reader to the document path. The direct reader, the document path and the
// parse of a whole reply all refuse it with the reader's wording instead of running out of stack.
TEST(JsonReader, RefusesDeepValuesInEveryPositionOnEveryPath) {
  constexpr int kDeep = 100000;
  const auto deepArrays = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  const auto deepObjects = [](int depth) {
    std::string text;
    for (int i = 1; i < depth; ++i)
      text += R"({"a":)";
    return text + "{}" + std::string(static_cast<std::size_t>(depth - 1), '}');
  };
  const char *positions[] = {
      R"({"name":@})",
      R"({"replicas":@})",
      R"({"serving":@})",
      R"({"teams":@})",
      R"({"teams":["a",@]})",
      R"({"labels":{"k":@}})",
      R"({"gatewayModel":{"modelInfo":@}})",
      R"({"gatewayModel":{"modelInfo":{"x":[1,@]}}})",
      R"({"unknown":@,"name":"x"})",
      R"({"name":"x","unknown":{"deeper":@}})",
      R"({"replicas":"wrong type first","unknown":@})",
      R"({"name":"x","name":"twice","unknown":@})",
      R"([@])",
      R"(@)",
  };
  for (const std::string_view position : positions) {
    for (const std::string &deep : {deepArrays(kDeep), deepObjects(kDeep)}) {
      std::string text(position);
      text.replace(text.find('@'), 1, deep);
      for (const bool strict : {false, true}) {
        Placement record;
        const Status decoded = decodeJSON(text, record, DecodeOptions{.strict = strict});
        ASSERT_FALSE(decoded) << position;
        EXPECT_NE(decoded.error().message().find("nesting deeper than 512 levels"),
                  std::string::npos)
            << position << ": " << decoded.error().message();
      }
      const auto parsed = parseJson(text);
      ASSERT_FALSE(parsed) << position;
      EXPECT_NE(parsed.error().message().find("nesting deeper than 512 levels"), std::string::npos)
          << position << ": " << parsed.error().message();
      EXPECT_EQ(jsonSyntaxError(text).message(), parsed.error().message()) << position;
    }
    // The same positions a few levels deep are JSON the document path reads.
    std::string shallow(position);
    shallow.replace(shallow.find('@'), 1, deepArrays(3));
    EXPECT_TRUE(parseJson(shallow)) << shallow;
  }
}

TEST(JsonReader, ReportsSyntaxErrorsBeforeDecodeErrorsAndSurvivesHugeNumbers) {
  Placement record;
  // The wrong type comes first in the text, the broken literal later: the text is not JSON.
  EXPECT_EQ(decodeJSON(R"({"replicas":"x","name":tru})", record).error().message(),
            "invalid JSON: line 1, column 24: invalid literal, expected true");
  // A number beyond the range of a double is refused, not thrown, on either path.
  EXPECT_EQ(decodeJSON(R"({"replicas":1e400})", record).error().message(),
            "invalid JSON: line 1, column 13: number 1e400 is out of range");
  EXPECT_EQ(jsonSyntaxError("1e400").message(), "invalid JSON: number overflow parsing '1e400'");
}

struct Numbers {
  std::int32_t small = 0;
  std::int64_t big = 0;
  double real = 0;
  std::optional<std::int32_t> maybe;
};
VANTOR_FIELDS(Numbers, (small, "small", kOmitEmpty), (big, "big", kOmitEmpty),
              (real, "real", kOmitEmpty), (maybe, "maybe", kOmitEmpty))

TEST(JsonReader, NumbersAtTheLimitsOfTheIntegerWidths) {
  struct Case {
    const char *json;
    const char *result; // the record written back, or the error
  } cases[] = {
      {R"({"small":2147483647,"big":9223372036854775807})",
       R"({"small":2147483647,"big":9223372036854775807,"maybe":7})"},
      {R"({"small":-2147483648,"big":-9223372036854775808})",
       R"({"small":-2147483648,"big":-9223372036854775808,"maybe":7})"},
      {R"({"small":2147483648})", "small: number 2147483648 overflows int32"},
      {R"({"small":-2147483649})", "small: number -2147483649 overflows int32"},
      {R"({"big":9223372036854775808})", "big: number 9223372036854775808 overflows int64"},
      {R"({"big":-9223372036854775809})",
       "big: cannot decode number -9.223372036854776e+18 as int64"},
      {R"({"big":1e2})", "big: cannot decode number 100.0 as int64"},
      {R"({"small":-0})", R"({"maybe":7})"},
      {R"({"real":1.5e3,"maybe":0})", R"({"real":1500,"maybe":0})"},
      {R"({"real":-2E-2})", R"({"real":-0.02,"maybe":7})"},
      {R"({"real":18446744073709551616})", R"({"real":18446744073709551616,"maybe":7})"},
      {R"({"real":1e-400,"maybe":null})", R"({})"},
      {" \t\r\n{ \"small\" : 1 ,\n\"big\":2 }\n", R"({"small":1,"big":2,"maybe":7})"},
  };
  for (const auto &c : cases) {
    Numbers numbers;
    numbers.maybe = 7; // null resets it, a missing member leaves it
    const Status status = decodeJSON(c.json, numbers);
    EXPECT_EQ(status ? writeJSON(toJson(numbers), 0) : status.error().message(), c.result)
        << c.json;
  }
}

} // namespace
} // namespace vantor::apitypes
