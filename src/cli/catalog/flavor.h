// The `flavor` command group: the capacity products with price and availability, and their
// bookable windows.
#pragma once

#include "apitypes/capacity.h"
#include "cli/kit/options.h"

#include <memory>
#include <optional>
#include <string>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newFlavorCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newFlavorListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newFlavorSlotsCommand(RootOptions &options);

// The CARDS cell: `gpus` when set ("0.5"), else the whole cards.
std::string gpusOf(const apitypes::Flavor &flavor);
// "1.50 EUR/h", or "-" for a price of 0 or less.
std::string priceOf(double eurPerHour);
// "yes", "no", or "?" when the server did not say.
std::string availableOf(const std::optional<bool> &available);
// Who may order it; "public" when the server names nobody.
std::string visibilityOf(const std::string &visibility);

} // namespace vantor::cli
