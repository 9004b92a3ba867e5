/*
 * Checks the price line shown for an order: the hourly price of its flavor times its replicas,
 * with two decimals. The line is left out when no price applies, such as for an unknown flavor or
 * an order inside a reservation.
 */
#include "cli/placement/cost_preview.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

apitypes::Flavor flavor(const char *name, double eurPerHour) {
  apitypes::Flavor f;
  f.name = name;
  f.eurPerHour = eurPerHour;
  return f;
}

TEST(CostLine, FlavorPriceTimesReplicasOrNothing) {
  // The similar names check that a flavor is matched whole: r9700-8 must not pick up the 0.45 of
  // r9700-8g. A price of 0 means none is known, so no line appears instead of "0.00".
  const std::vector<apitypes::Flavor> flavors = {flavor("r9700-8g", 0.45), flavor("r9700-1", 1.25),
                                                 flavor("r9700-8", 0)};
  struct Case {
    const char *flavor;
    int replicas;
    const char *reservation;
    std::optional<std::string> line;
  } cases[] = {
      {"r9700-1", 2, "", "about 2.50 EUR/h (r9700-1 x 2)"},
      {"r9700-1", 0, "", "about 1.25 EUR/h (r9700-1 x 1)"}, // replicas unset: one
      {"r9700-8g", 3, "", "about 1.35 EUR/h (r9700-8g x 3)"},
      {"", 2, "", std::nullopt},              // no flavor (a GPU class order)
      {"r9700-9", 1, "", std::nullopt},       // not in the list
      {"r9700-8", 1, "", std::nullopt},       // no price
      {"r9700-1", 1, "room-a", std::nullopt}, // runs inside a reserved room
  };
  for (const Case &c : cases) {
    apitypes::Placement order;
    order.flavor = c.flavor;
    order.replicas = c.replicas;
    order.reservation = c.reservation;
    EXPECT_EQ(costLine(order, flavors), c.line) << c.flavor << " x " << c.replicas;
  }
}

} // namespace
} // namespace vantor::cli
