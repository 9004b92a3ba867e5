#include "apitypes/sso_providers.h"

namespace vantor::apitypes {

std::vector<SSOInfo> allProviders(const std::optional<SSOInfo> &info) {
  if (!info) return {};
  if (!info->providers.empty()) return info->providers;
  if (info->issuer.empty()) return {};
  return {*info}; // its providers are empty here
}

} // namespace vantor::apitypes
