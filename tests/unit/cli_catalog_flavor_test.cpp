/*
 * Checks the single table cells that describe a flavor: cards, price, availability and visibility.
 */
#include "cli/catalog/flavor.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

// The gpus text wins when it is set, which lets a slice show "0.5"; otherwise the card count is
// printed.
TEST(FlavorCells, Cards) {
  apitypes::Flavor slice;
  slice.gpus = "0.5";
  slice.cardCount = 0;
  EXPECT_EQ(gpusOf(slice), "0.5");
  apitypes::Flavor whole;
  whole.cardCount = 2;
  EXPECT_EQ(gpusOf(whole), "2");
}

// Zero and negative prices both count as no price.
TEST(FlavorCells, Price) {
  const std::pair<double, const char *> cases[] = {
      {0, "-"}, {-1, "-"}, {1.5, "1.50 EUR/h"}, {0.445, "0.45 EUR/h"}, {14.4, "14.40 EUR/h"}};
  for (const auto &[price, cell] : cases)
    EXPECT_EQ(priceOf(price), cell) << price;
}

TEST(FlavorCells, AvailabilityAndVisibility) {
  EXPECT_EQ(availableOf(std::nullopt), "?");
  EXPECT_EQ(availableOf(false), "no");
  EXPECT_EQ(availableOf(true), "yes");
  EXPECT_EQ(visibilityOf(""), "public");
  EXPECT_EQ(visibilityOf("enterprise"), "enterprise");
}

} // namespace
} // namespace vantor::cli
