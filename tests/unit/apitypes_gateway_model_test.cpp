/*
 * Tests validate and effectiveMode for the optional gateway settings of a model. Validation looks
 * at the mode first, then at modelInfo, which must be writable as JSON and take at most 8192 bytes
 * in compact form. Settings that are absent or empty are valid and count as chat.
 */
#include "apitypes/gateway_model.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace vantor::apitypes {
namespace {

// Must name the modes in the order in which the error message lists them, because the message is
// compared as a whole.
constexpr char kModeList[] = "chat, completion, embedding, rerank, responses, moderation, "
                             "audio_speech, audio_transcription, image_generation";

// Leaves the mode unset, which is valid, so the outcome depends on the info alone.
GatewayModel withInfo(Json info) {
  GatewayModel model;
  model.modelInfo = std::move(info);
  return model;
}

// An object whose compact JSON {"k":"..."} is `bytes` long, filled with `fill` (one or more
// bytes per character as given).
Json infoOfSize(std::size_t bytes, const std::string &fill = "x") {
  std::string value;
  // The 8 is the length of {"k":""} around the value. For 8193 bytes the loop stops at 8185 fill
  // characters. A two-byte fill can only reach even sizes, which is why the "é" case above the
  // limit uses 8194.
  while (value.size() + 8 < bytes)
    value += fill;
  return Json{{"k", value}};
}

TEST(GatewayModelValidate, Modes) {
  EXPECT_TRUE(validate(std::nullopt));
  EXPECT_TRUE(validate(GatewayModel{}));
  for (std::string_view mode : kGatewayModes)
    EXPECT_TRUE(validate(GatewayModel{std::string(mode), {}})) << mode;

  // Modes must match exactly: neither another case nor a trailing space is forgiven.
  for (const std::string mode : {"Chat", "chat ", "speech"}) {
    auto status = validate(GatewayModel{mode, {}});
    ASSERT_FALSE(status) << mode;
    EXPECT_EQ(status.error().message(), std::string("gatewayModel.mode must be one of ") +
                                            kModeList + " (got \"" + mode + "\")");
  }
}

TEST(GatewayModelValidate, ModelInfoIsJSONOfAtMost8192Bytes) {
  struct Case {
    Json info;
    std::string message; // empty: valid
  };
  // JSON has no notation for NaN or infinity, though a Json value can hold them as doubles. The
  // -Inf case sits in an array two objects deep, so the whole document has to be searched.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {Json(), ""},
      {Json::object(), ""},
      {Json::parse(R"({"max_input_tokens":131072,"supports_vision":false,"tags":["a",1.5]})"), ""},
      {infoOfSize(8192), ""},
      {infoOfSize(8193), "gatewayModel.modelInfo is 8193 bytes - at most 8192"},
      // Bytes count, not characters: "é" takes two.
      {infoOfSize(8192, "é"), ""},
      {infoOfSize(8194, "é"), "gatewayModel.modelInfo is 8194 bytes - at most 8192"},
      {Json{{"score", nan}}, "gatewayModel.modelInfo is not JSON: unsupported value: NaN"},
      {Json{{"limits", {{"max", Json::array({1, -inf})}}}},
       "gatewayModel.modelInfo is not JSON: unsupported value: -Inf"},
  };
  for (const Case &c : cases) {
    auto status = validate(withInfo(c.info));
    if (c.message.empty()) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.message;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }

  // The mode is judged first.
  GatewayModel both = withInfo(infoOfSize(9000));
  both.mode = "speech";
  auto status = validate(both);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            std::string("gatewayModel.mode must be one of ") + kModeList + " (got \"speech\")");
}

TEST(GatewayModelEffectiveMode, ChatUnlessAModeIsSet) {
  EXPECT_EQ(effectiveMode(std::nullopt), "chat");
  EXPECT_EQ(effectiveMode(GatewayModel{}), "chat");
  EXPECT_EQ(effectiveMode(GatewayModel{"embedding", {}}), "embedding");
}

} // namespace
} // namespace vantor::apitypes
