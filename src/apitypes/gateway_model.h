// Checks and defaults of the gateway model of a placement: how the gateways register it.
#pragma once

#include "apitypes/placement.h"
#include "base/error.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::apitypes {

// The modes the gateways know, in the order they are listed to users.
inline constexpr std::array<std::string_view, 9> kGatewayModes = {
    "chat",       "completion",   "embedding",           "rerank",          "responses",
    "moderation", "audio_speech", "audio_transcription", "image_generation"};

// The most bytes that modelInfo may take as compact JSON.
inline constexpr std::size_t kMaxModelInfoBytes = 8192;

// An absent record is valid; a given mode must be one of kGatewayModes; a given modelInfo must
// encode as JSON of at most kMaxModelInfoBytes.
Status validate(const std::optional<GatewayModel> &model);

// The mode the gateways use: the record's mode, or "chat" when none is set.
std::string effectiveMode(const std::optional<GatewayModel> &model);

} // namespace vantor::apitypes
