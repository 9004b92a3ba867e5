// Rules for workspace secrets, checked before a secret is sent: its name, and its data, whose
// keys become environment variables in the tenant's containers.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vantor::apitypes {

// The most bytes (keys and values together) that one secret may hold.
inline constexpr std::size_t kMaxSecretDataBytes = 65536;

// 1 to 40 lower-case letters, digits and '-', neither first nor last a '-'.
Status validateSecretName(std::string_view name);

// At least one entry; every key an environment variable name outside the platform's VANTOR_*
// names; keys and values together at most kMaxSecretDataBytes.
Status validateSecretData(const std::map<std::string, std::string> &data);

} // namespace vantor::apitypes
