// Reservations (rooms): whole cards booked by the tenant and divided among its orders.
#include "apitypes/capacity.h"
#include "client/client.h"
#include "client/collection.h"

#include <string>

namespace vantor::client {

namespace {

using apitypes::Reservation;

// One segment after /v1/, so isCreatePath matches it; DeleteReservation builds its item path from
// it as well.
constexpr Collection<Reservation> kReservations{"/v1/reservations"};

} // namespace

Result<std::vector<Reservation>> Client::ListReservations(const Context &ctx) const {
  return kReservations.all(ctx, *this);
}

Result<apitypes::Page<Reservation>> Client::ListReservationsPage(const Context &ctx,
                                                                 const ListOptions &options) const {
  return kReservations.page(ctx, *this, options);
}

Result<Reservation> Client::GetReservation(const Context &ctx, std::string_view name) const {
  return kReservations.get(ctx, *this, name);
}

Result<Reservation> Client::CreateReservation(const Context &ctx, const Reservation &room) const {
  return kReservations.create(ctx, *this, room);
}

Result<Reservation> Client::DryRunReservation(const Context &ctx, const Reservation &room) const {
  // The answer is again a Reservation, unlike the dry run of a placement, which has a result type
  // of its own.
  return kReservations.dryRun<Reservation>(ctx, *this, room);
}

Status Client::DeleteReservation(const Context &ctx, std::string_view name, bool force) const {
  // Built here instead of going through kReservations.remove, so that the force parameter can be
  // added to it.
  std::string path = kReservations.item(name);
  // Without force no parameter is sent at all, not force=false.
  if (force) path += "?force=true";
  return callNoReply(*this, ctx, "DELETE", path);
}

} // namespace vantor::client
