#include "apitypes/json_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::apitypes {
namespace {

TEST(MemberTextsOfItems, TheTextsAsWritten) {
  const struct {
    std::string document;
    std::vector<std::string> texts;
  } cases[] = {
      {R"({"items": [{"diff": {"a":   1,
 "b": "x  y"}}, {"verb": "x"}, {"diff":[1 , 2]}], "since": "t"})",
       {"{\"a\":   1,\n \"b\": \"x  y\"}", "", "[1 , 2]"}},
      // Strings with brackets, quotes and escapes inside; a key written with an escape.
      {R"({"since":"]}","items":[{"d\u0069ff":"a\"]}","x":{"diff":0}}]})", {R"("a\"]}")"}},
      // Of members given twice the last counts, for the array as for the member.
      {R"({"items":[{"diff":1}],"items":[{"diff":2,"diff":3},{"diff":null}]})", {"3", "null"}},
      {R"({"items":[]})", {}},
      {R"({"since":"t"})", {}},
  };
  for (const auto &c : cases) {
    const auto texts = memberTextsOfItems(c.document, "items", "diff");
    ASSERT_TRUE(texts) << c.document << ": " << texts.error().message();
    EXPECT_EQ(std::vector<std::string>(texts->begin(), texts->end()), c.texts) << c.document;
  }
}

TEST(MemberTextsOfItems, RefusesOtherDocuments) {
  for (const char *document : {R"([])", R"({"items":{}})", R"({"items":[1]})",
                               R"({"items":[{"diff":)", R"({"items":[]} x)", ""}) {
    EXPECT_FALSE(memberTextsOfItems(document, "items", "diff")) << document;
  }
}

TEST(MemberTextsOfItems, DeepNestingNeedsNoStack) {
  const std::string deep = std::string(400, '[') + std::string(400, ']');
  // The texts point into the document, which must outlive them.
  const std::string document = R"({"items":[{"diff":)" + deep + "}]}";
  const auto texts = memberTextsOfItems(document, "items", "diff");
  ASSERT_TRUE(texts) << texts.error().message();
  EXPECT_EQ(texts->at(0), deep);
}

} // namespace
} // namespace vantor::apitypes
