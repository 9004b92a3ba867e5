// The flags that place an order into a room: the room's name and the share of it the order
// takes (GPU memory, compute share, CPU, memory).
#pragma once

#include "apitypes/placement.h"
#include "cmdline/command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantor::cli {

struct RoomFlags {
  std::string reservation;
  std::int32_t gpuMemory = 0;  // GiB
  std::int32_t gpuCompute = 0; // percent of one card
  std::string cpu;
  std::string memory;

  // Any size flag was set to a non-empty value.
  bool sizesGiven() const;
  // The order goes into a room: a room is named or a size was given.
  bool given() const;
  // The sizes as the order sends them, or none when no size flag was given.
  std::optional<apitypes::RoomSizes> sizes() const;
  // Lays the flags over an order's `reservation` and `sizes` as one unit: when `given()`, the
  // reservation becomes the flag's value (also when empty) and the sizes become `sizes()`;
  // otherwise both stay as they are.
  void applyTo(std::string &orderReservation, std::optional<apitypes::RoomSizes> &orderSizes) const;
};

// Registers --reservation, --gpu-memory, [--gpu-compute,] --cpu and --memory on `command`.
// Orders that may take a slice of a card (placements) get --gpu-compute and the slice wording of
// --gpu-memory; the others (training jobs) take whole cards only.
std::shared_ptr<RoomFlags> addRoomFlags(cmdline::Command &command, bool allowSlices);

} // namespace vantor::cli
