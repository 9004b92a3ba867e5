/*
 * Checks the formatting of model facts for the catalogue: sizes, context lengths, prices,
 * modalities and source. Most cases sit on the edges where a unit changes or a value is rounded.
 */
#include "cli/catalog/model.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(ModelFormat, HumanSizeUsesPowersOfTwo) {
  // The shifted values start as int64_t because 15 << 30 would overflow a 32-bit int.
  const std::pair<std::int64_t, const char *> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 1, "1024.0 KiB"},
      {1024 * 1024, "1.0 MiB"},
      {std::int64_t{15} << 30, "15.0 GiB"},
      {std::int64_t{3} << 40, "3.0 TiB"},
      {std::int64_t{1} << 62, "4.0 EiB"},
      {INT64_MAX, "8.0 EiB"},
  };
  for (const auto &[bytes, text] : cases)
    EXPECT_EQ(humanSize(bytes), text) << bytes;
}

// 131072 is 128 x 1024 and gives "128k", while 32000 is no multiple of 1024 and is divided by
// 1000. Ties round to the even number: 32.5 becomes 32 and 33.5 becomes 34. Zero and negative
// counts print "-".
TEST(ModelFormat, ContextInKibiOrThousands) {
  const std::pair<std::int64_t, const char *> cases[] = {
      {-1, "-"},      {0, "-"},       {512, "512"},       {999, "999"},   {1000, "1k"},
      {1024, "1k"},   {8192, "8k"},   {131072, "128k"},   {32000, "32k"}, {200000, "200k"},
      {32500, "32k"}, {33500, "34k"}, {1000001, "1000k"},
  };
  for (const auto &[tokens, text] : cases)
    EXPECT_EQ(formatContext(tokens), text) << tokens;
}

// Token prices win over the query price, and the price per second over the one per image. Seconds
// are scaled to minutes, 0.001 x 60 = 0.0600, and characters to a million.
TEST(ModelFormat, PriceTakesTheFirstUnitThatIsSet) {
  using apitypes::ModelPricing;
  // Each call starts from a fresh ModelPricing, so that no price leaks from one case into the
  // next.
  auto price = [](auto set) {
    ModelPricing p;
    set(p);
    return formatPrice(p);
  };
  EXPECT_EQ(formatPrice(std::nullopt), "-");
  EXPECT_EQ(price([](ModelPricing &) {}), "-");
  EXPECT_EQ(price([](ModelPricing &p) {
              p.outputPer1MTokensEUR = 1.5;
              p.perQueryEUR = 9;
            }),
            "0.00 in / 1.50 out per 1M tok");
  EXPECT_EQ(price([](ModelPricing &p) {
              p.perSecondEUR = 0.001;
              p.perImageEUR = 1;
            }),
            "0.0600 per min audio");
  EXPECT_EQ(price([](ModelPricing &p) { p.perCharacterEUR = 0.00002; }), "20.00 per 1M chars");
  EXPECT_EQ(price([](ModelPricing &p) { p.perImageEUR = 0.04; }), "0.040 per image");
  EXPECT_EQ(price([](ModelPricing &p) { p.perQueryEUR = 0.0025; }), "0.0025 per query");
}

TEST(ModelFormat, ModalitiesAndSource) {
  EXPECT_EQ(formatModalities(std::nullopt), "-");
  EXPECT_EQ(formatModalities(apitypes::ModelModalities{{"text", "audio"}, {"text"}}),
            "text,audio>text");
  // Present but empty modalities keep the separator, unlike missing ones, which print "-".
  EXPECT_EQ(formatModalities(apitypes::ModelModalities{}), ">");

  // The same model is changed step by step, so each expectation depends on the assignments before
  // it. "Ready" is left out for a public model but shown for a placement or a tenant model, and
  // the source "catalog" falls back to the visibility.
  apitypes::Model model;
  model.visibility = "public";
  EXPECT_EQ(catalogueSource(model), "public");
  model.phase = "Ready";
  EXPECT_EQ(catalogueSource(model), "public");
  model.phase = "Loading";
  EXPECT_EQ(catalogueSource(model), "public (Loading)");
  model.source = "placement";
  model.phase = "Ready";
  EXPECT_EQ(catalogueSource(model), "placement (Ready)");
  model.source = "catalog";
  model.visibility = "tenant";
  EXPECT_EQ(catalogueSource(model), "tenant (Ready)");
}

} // namespace
} // namespace vantor::cli
