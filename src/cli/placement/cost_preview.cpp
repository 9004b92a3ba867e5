/*
 * Shows the hourly price of an order at a terminal before it is placed. previewCost rules out the
 * cases that need no price, fetches the price list and leaves the text to costLine. It returns
 * nothing, so the caller goes on with the order either way.
 */
#include "cli/placement/cost_preview.h"

#include "cli/kit/std_streams.h"
#include "term/tty.h"

#include <fmt/format.h>

#include <chrono>

namespace vantor::cli {

namespace {

// The price list is a courtesy: the order never waits longer than this for it.
constexpr std::chrono::seconds kPriceLookupBound{2};

bool needsPrice(const apitypes::Placement &order) {
  return !order.flavor.empty() && order.reservation.empty();
}

} // namespace

std::optional<std::string> costLine(const apitypes::Placement &order,
                                    const std::vector<apitypes::Flavor> &flavors) {
  if (!needsPrice(order)) return std::nullopt;
  for (const apitypes::Flavor &flavor : flavors) {
    if (flavor.name != order.flavor) continue;
    // The first flavor with the right name decides; a price of zero or less counts as unknown.
    if (flavor.eurPerHour <= 0) return std::nullopt;
    const int replicas = order.replicas > 0 ? order.replicas : 1;
    return fmt::format("about {:.2f} EUR/h ({} x {})", flavor.eurPerHour * replicas, flavor.name,
                       replicas);
  }
  return std::nullopt;
}

void previewCost(const client::Client &client, const Context &ctx, const apitypes::Placement &order,
                 std::ostream &err) {
  const int fd = descriptorOf(err);
  // These tests come before the request, so output to a file or pipe costs no call.
  if (fd < 0 || !term::isTerminal(fd) || !needsPrice(order)) return;
  const auto flavors = client.ListFlavors(ctx.withTimeout(kPriceLookupBound));
  if (!flavors) return;
  if (const auto line = costLine(order, flavors->items)) err << *line << '\n' << std::flush;
}

} // namespace vantor::cli
