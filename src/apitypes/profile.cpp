/*
 * Picks the profile by the first test that holds, so a model wins over a workspace volume.
 */
#include "apitypes/profile.h"

namespace vantor::apitypes {

std::string effectiveProfile(const Placement &placement) {
  if (!placement.profile.empty()) return placement.profile;
  if (!placement.model.empty()) return "serving";
  if (placement.serving && placement.serving->workspace) return "workspace";
  return "generic";
}

} // namespace vantor::apitypes
