/*
 * Checks the order in which effectiveProfile decides: a given profile wins, then a model means
 * serving, then a workspace means workspace, and anything else is generic.
 */
#include "apitypes/profile.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::apitypes {
namespace {

TEST(EffectiveProfile, GivenProfileElseDerivedFromModelAndWorkspace) {
  Serving withWorkspace;
  withWorkspace.workspace = Workspace{"50Gi", ""};

  struct Case {
    std::string name;
    Placement placement;
    std::string want;
  };
  Case cases[] = {
      {"empty", {}, "generic"},
      {"serving without workspace", {}, "generic"},
      {"workspace", {}, "workspace"},
      {"model", {}, "serving"},
      {"model and workspace", {}, "serving"},
      {"explicit", {}, "workbench"},
  };
  // The placements are filled in by index, so a row inserted into the table above shifts the
  // numbers used here.
  cases[1].placement.serving = Serving{};
  cases[2].placement.serving = withWorkspace;
  cases[3].placement.model = "qwen3-8b";
  cases[4].placement.model = "qwen3-8b";
  cases[4].placement.serving = withWorkspace;
  cases[5].placement.profile = "workbench";
  // The model alone would give serving, so this row shows that the explicit profile wins.
  cases[5].placement.model = "qwen3-8b";

  for (const Case &c : cases)
    EXPECT_EQ(effectiveProfile(c.placement), c.want) << c.name;
}

} // namespace
} // namespace vantor::apitypes
