#include "base/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// `depth` arrays or objects nested inside each other.
std::string nestedArrays(int depth) {
  return repeat("[", depth) + repeat("]", depth);
}
std::string nestedObjects(int depth) {
  return repeat(R"({"a":)", depth - 1) + "{}" + repeat("}", depth - 1);
}

TEST(CheckJsonDepth, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    bool passes;
  };
  const Case cases[] = {
      {"", true},
      {"1", true},
      {nestedArrays(kMaxJsonDepth), true},
      {nestedObjects(kMaxJsonDepth), true},
      {nestedArrays(kMaxJsonDepth + 1), false},
      {nestedObjects(kMaxJsonDepth + 1), false},
      // Deep in a member value after other members, in an array item, in a member name.
      {R"({"version":"v1","x":)" + nestedArrays(kMaxJsonDepth) + "}", false},
      {"[1,\"]\"," + nestedObjects(kMaxJsonDepth) + "]", false},
      {R"({"k":[)" + nestedArrays(kMaxJsonDepth - 1) + "]}", false},
      // Brackets in strings are text, also after escaped quotes and backslashes.
      {"\"" + repeat("[", 1000) + "\"", true},
      {R"(["\"[)" + repeat("[", 1000) + "\"]", true},
      {R"({"\\":)" + nestedArrays(kMaxJsonDepth) + "}", false},
      {R"(["\\\"", ")" + repeat("{", 1000) + "\"]", true},
      // Siblings do not add up.
      {"[" + repeat(nestedArrays(kMaxJsonDepth - 1) + ",", 3) + "1]", true},
      // Stray closers in front do not buy depth.
      {repeat("]}", 100) + nestedArrays(kMaxJsonDepth + 1), false},
      // Open brackets without their closers count as well.
      {repeat("[", kMaxJsonDepth + 1), false},
      {repeat("[", 100000), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(checkJsonDepth(c.text).has_value(), c.passes) << c.text.substr(0, 80);
  }
}

TEST(CheckJsonDepth, NamesTheFirstBracketTooDeep) {
  const std::string text = "{\n  \"x\": " + nestedArrays(100000) + "\n}";
  const Status status = checkJsonDepth(text);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "invalid JSON: line 2, column 519: nesting deeper than 512 levels");
}

} // namespace
} // namespace vantor
