/*
 * Turns the room options of a command line into the reservation and sizes of an order.
 * Registration binds the options to the fields of a shared RoomFlags; once the command line is
 * parsed, the const methods derive everything from those fields, with zero or an empty string
 * standing for an option not given.
 */
#include "cli/kit/room_flags.h"

namespace vantor::cli {

bool RoomFlags::sizesGiven() const {
  return gpuMemory != 0 || gpuCompute != 0 || !cpu.empty() || !memory.empty();
}

bool RoomFlags::given() const {
  return !reservation.empty() || sizesGiven();
}

std::optional<apitypes::RoomSizes> RoomFlags::sizes() const {
  if (!sizesGiven()) return std::nullopt;
  // All four fields go along once one is set: --cpu 4 alone gives 0, 0, "4" and an empty memory.
  return apitypes::RoomSizes{gpuMemory, gpuCompute, cpu, memory};
}

void RoomFlags::applyTo(std::string &orderReservation,
                        std::optional<apitypes::RoomSizes> &orderSizes) const {
  if (!given()) return;
  orderReservation = reservation;
  orderSizes = sizes();
}

std::shared_ptr<RoomFlags> addRoomFlags(cmdline::Command &command, bool allowSlices) {
  // The options are bound to addresses inside this object, so the returned pointer must be kept
  // until parsing is done and the values are read.
  auto room = std::make_shared<RoomFlags>();
  auto &flags = command.flags();
  flags.addString(&room->reservation, "reservation", "", "",
                  "run inside this room (vantor reservation list) instead of booking own space");
  flags.addInt32(&room->gpuMemory, "gpu-memory", "", 0,
                 allowSlices ? "GPU memory in GiB inside the room (below one card = a slice on one "
                               "card, a multiple of the card = whole cards)"
                             : "GPU memory in GiB inside the room - whole cards (a multiple of the "
                               "card)");
  if (allowSlices) {
    flags.addInt32(&room->gpuCompute, "gpu-compute", "", 0,
                   "compute share of one card in percent for a slice in the room (default "
                   "proportional to the memory)");
  }
  flags.addString(&room->cpu, "cpu", "", "",
                  "host CPU inside the room (default: the room's share for the GPU memory)");
  flags.addString(&room->memory, "memory", "", "",
                  "host memory inside the room, e.g. 48Gi (default: the room's share)");
  return room;
}

} // namespace vantor::cli
