/*
 * Checks how a placement is to be registered with the gateways and picks the mode in force.
 * validate looks at modelInfo only once the mode has passed, so a record with both wrong reports
 * the mode. effectiveMode checks nothing and returns an unknown mode as it stands.
 */
#include "apitypes/gateway_model.h"

#include "apitypes/json_writer.h"
#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor::apitypes {

namespace {

// JSON has no NaN or infinity; the writer would silently turn them into null, which would
// register something other than what the user gave.
Status checkEncodable(const Json &value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isnan(number)) return fail("unsupported value: NaN");
    if (std::isinf(number))
      return fail(number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
    return {};
  }
  if (value.is_structured()) {
    // The recursion reaches numbers at any depth; over an object the loop visits the values, not
    // the keys.
    for (const auto &item : value)
      VANTOR_TRY(checkEncodable(item));
  }
  return {};
}

Status validateMode(const std::string &mode) {
  if (mode.empty() || std::ranges::find(kGatewayModes, mode) != kGatewayModes.end()) return {};
  // The names are copied into strings for text::join, and only when there is an error to word.
  const std::vector<std::string> modes(kGatewayModes.begin(), kGatewayModes.end());
  return failf("gatewayModel.mode must be one of {} (got {})", text::join(modes, ", "),
               text::quote(mode));
}

Status validateModelInfo(const Json &info) {
  if (detail::isEmpty(info)) return {};
  if (auto encodable = checkEncodable(info); !encodable)
    return failf("gatewayModel.modelInfo is not JSON: {}", encodable.error());
  const std::size_t bytes = writeJSON(info, 0).size();
  // The limit itself passes: 8192 bytes are accepted, 8193 are refused.
  if (bytes > kMaxModelInfoBytes)
    return failf("gatewayModel.modelInfo is {} bytes - at most {}", bytes, kMaxModelInfoBytes);
  return {};
}

} // namespace

Status validate(const std::optional<GatewayModel> &model) {
  if (!model) return {};
  VANTOR_TRY(validateMode(model->mode));
  return validateModelInfo(model->modelInfo);
}

std::string effectiveMode(const std::optional<GatewayModel> &model) {
  return model && !model->mode.empty() ? model->mode : "chat";
}

} // namespace vantor::apitypes
