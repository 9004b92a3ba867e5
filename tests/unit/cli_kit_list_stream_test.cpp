#include "apitypes/placement.h"
#include "cli/kit/list_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

using apitypes::Placement;
using apitypes::PlacementList;

// Placements with what the writers treat specially: multi-line text, characters that JSON
// escapes and YAML quotes, unknown text, maps and lists, empty and absent members.
std::vector<Placement> placements() {
  const char *texts[] = {
      R"({"name":"a","model":"m","labels":{"team":"ml","yes":"true"},"teams":["x","y"],)"
      R"("status":{"phase":"Live","message":"line one\nline two\n"}})",
      R"({"name":"b <&> \u2028 ü","replicas":0,"createdAt":"2026-12-01T09:59:58.5+01:00"})",
      R"({"name":"c","serving":{"args":["--a=1","- b",""],"env":[{"name":"K","value":"1.5"}]}})",
      R"({"name":"d: e #f","status":{"message":" edge "}})",
  };
  std::vector<Placement> out;
  for (const char *text : texts) {
    Placement placement;
    const Status decoded = apitypes::decodeJSON(text, placement);
    EXPECT_TRUE(decoded) << decoded.error().message();
    out.push_back(std::move(placement));
  }
  return out;
}

TEST(ListStream, WritesTheBytesOfTheWholeListPrinter) {
  const std::vector<Placement> all = placements();
  // The same items in pages of several shapes: one page, single items, empty pages between.
  const std::vector<std::vector<std::vector<Placement>>> pagings = {
      {all},
      {{all[0]}, {}, {all[1], all[2]}, {all[3]}, {}},
      {{}, {all[0]}},
      {{}},
  };
  for (const char *name : {"json", "yaml"}) {
    const OutputFormat format{name, nullptr};
    ASSERT_TRUE(streamsList<PlacementList>(format));
    for (const auto &pages : pagings) {
      PlacementList whole;
      for (const auto &page : pages)
        whole.items.insert(whole.items.end(), page.begin(), page.end());
      std::ostringstream expected;
      ASSERT_TRUE(printStructured(format, expected, whole));

      std::ostringstream streamed;
      ListStream<PlacementList> stream(format, streamed);
      for (const auto &page : pages)
        ASSERT_TRUE(stream.add(page));
      ASSERT_TRUE(stream.finish());
      EXPECT_EQ(streamed.str(), expected.str()) << name << ", " << whole.items.size() << " items";
    }
  }
}

TEST(ListStream, PrintsNothingBeforeTheFirstItem) {
  std::ostringstream out;
  ListStream<PlacementList> stream(OutputFormat{"json", nullptr}, out);
  ASSERT_TRUE(stream.add({}));
  EXPECT_EQ(out.str(), ""); // a walk failing now leaves standard output empty
}

TEST(StreamsList, OnlyJsonAndYamlWithoutJq) {
  EXPECT_FALSE(streamsList<PlacementList>(OutputFormat{"table", nullptr}));
  EXPECT_FALSE(streamsList<PlacementList>(OutputFormat{"xml", nullptr}));
  EXPECT_TRUE(streamsList<PlacementList>(OutputFormat{"yaml", nullptr}));
}

} // namespace
} // namespace vantor::cli
