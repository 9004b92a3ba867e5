/*
 * Fills in what a workbench order leaves open: image, profile, port and gate secret. Values
 * already given by flag or by the order are kept. applyWorkbench() settles the plain defaults
 * first and reaches password generation and the caller's store function only when no secret was
 * given and the run is not dry.
 */
#include "cli/kit/workbench.h"

#include "auth/token.h"
#include "base/random_bytes.h"

#include <fmt/ostream.h>

#include <array>
#include <cstdlib>

namespace vantor::cli {

namespace {

// A multiple of 3, so Base64 turns the 144 bits into exactly 24 characters of 6 bits with nothing
// left to pad.
constexpr std::size_t kGatePasswordBytes = 18;

std::string gateSecretName(const std::string &placement) {
  return placement + "-gate";
}

} // namespace

std::string workbenchImage() {
  const char *configured = std::getenv(kWorkbenchImageVariable);
  if (configured != nullptr && *configured != '\0') return configured;
  return std::string(kDefaultWorkbenchImage);
}

Result<std::string> newGatePassword() {
  std::array<unsigned char, kGatePasswordBytes> bytes{};
  if (auto drawn = randomBytes(bytes); !drawn) {
    return fail(
        Error::wrap("drawing the gate password: " + drawn.error().message(), drawn.error()));
  }
  return auth::base64URL(
      std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

Status applyWorkbench(apitypes::Placement &order, ServingFlags &serving, ExposeFlags &expose,
                      bool dryRun, const StoreGate &storeGate, std::ostream &err) {
  if (!order.model.empty()) {
    return fail("--workbench runs without a model - drop --model (models are called through "
                "OPENAI_BASE_URL)");
  }
  const bool orderNamesImage = order.serving && !order.serving->image.empty();
  if (!serving.imageGiven && !orderNamesImage) {
    serving.image = workbenchImage();
    serving.imageGiven = true;
    // Marked as if the user had given the flag. When the order itself names an image, none of the
    // serving flags are touched.
    serving.anythingGiven = true;
  }
  if (order.profile.empty()) order.profile = "workbench";
  if (expose.port == 0) expose.port = kWorkbenchPort;
  // A secret the user named is taken as it is: no name is required, nothing is stored and no
  // password is shown.
  if (expose.secretGiven) return {};

  if (order.name.empty())
    return fail("--workbench needs a NAME (the gate secret is named after it)");
  const std::string secretName = gateSecretName(order.name);
  expose.secret = secretName;
  if (dryRun) return {};

  VANTOR_TRY_ASSIGN(const std::string password, newGatePassword());
  // Storing comes before printing, so a password that could not be stored is never announced.
  if (auto stored = storeGate(secretName, password); !stored) {
    return fail(Error::wrap(
        fmt::format("creating the gate secret {}: {}", secretName, stored.error().message()),
        stored.error()));
  }
  fmt::print(err,
             "gate of the workbench: user {0}, password {1} (shown once; workspace secret {2} - "
             "rotate with: vantor secret create {2} --from-stdin EXPOSE_PASSWORD)\n",
             kGateUser, password, secretName);
  return {};
}

} // namespace vantor::cli
