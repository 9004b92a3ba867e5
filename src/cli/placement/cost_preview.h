// The hourly price of a placement order, shown to a person before it is placed.
#pragma once

#include "apitypes/capacity.h"
#include "apitypes/placement.h"
#include "base/context.h"
#include "client/client.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantor::cli {

// "about 2.50 EUR/h (r9700-1 x 2)": the flavor's hourly price times the replicas (one when
// unset), or nothing when the order books no flavor of its own (none named, or it runs inside a
// reserved room) or the flavor has no price in `flavors`.
std::optional<std::string> costLine(const apitypes::Placement &order,
                                    const std::vector<apitypes::Flavor> &flavors);

// Writes the cost line on `err` when `err` is the process's standard error and a terminal, so
// that scripts see nothing new and send nothing more. The price list is fetched within a short
// bound; when it cannot be had, nothing is shown and nothing fails.
void previewCost(const client::Client &client, const Context &ctx, const apitypes::Placement &order,
                 std::ostream &err);

} // namespace vantor::cli
