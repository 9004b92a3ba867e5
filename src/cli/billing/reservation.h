// The `reservation` command group: booking, listing, showing and ending rooms.
#pragma once

#include "apitypes/capacity.h"
#include "cli/kit/options.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantor::cli {

std::unique_ptr<cmdline::Command> newReservationCommand(RootOptions &options);

std::unique_ptr<cmdline::Command> newReservationCreateCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newReservationListCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newReservationShowCommand(RootOptions &options);
std::unique_ptr<cmdline::Command> newReservationDeleteCommand(RootOptions &options);

// The booking window of --from and --until: none when both are empty (a standing room), an
// error when only one is given or either is no RFC 3339 time.
Result<std::optional<apitypes::Schedule>> parseWindow(std::string_view from,
                                                      std::string_view until);

// A room for people: name and flavor, then (with a status) phase, price, cards, budget and one
// line per payload. Window and creation time are left to the structured output.
void printRoom(std::ostream &out, const std::string &name, const std::string &flavor,
               const std::optional<apitypes::ReservationStatus> &status);

} // namespace vantor::cli
