// Capacity on the wire: rooms (booked whole cards divided among orders), flavors, the GPU class
// ledger and bookable windows. Prices of a room are decimal text, shown as they come; flavor
// and class prices are numbers.
#pragma once

#include "apitypes/fields.h"
#include "apitypes/page.h"
#include "apitypes/placement.h"
#include "base/timefmt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::apitypes {

// One card held by a room.
struct RoomCard {
  std::int32_t index = 0; // card number within the room
  std::string device;
};
VANTOR_FIELDS(RoomCard, (index, "index", kAlways), (device, "device", kOmitEmpty))

// Quantities as text.
struct RoomDimension {
  std::string total;
  std::string used;
  std::string free;
};
VANTOR_FIELDS(RoomDimension, (total, "total", kAlways), (used, "used", kAlways),
              (free, "free", kAlways))

// A room's capacity, used and free, per dimension.
struct RoomBudget {
  RoomDimension gpuMemoryGiB;
  RoomDimension computeShare;
  RoomDimension cpu;
  RoomDimension memory;
};
VANTOR_FIELDS(RoomBudget, (gpuMemoryGiB, "gpuMemoryGiB", kAlways),
              (computeShare, "computeShare", kAlways), (cpu, "cpu", kAlways),
              (memory, "memory", kAlways))

// An order that runs (or wants to run) in a room.
struct RoomPayload {
  std::string kind;
  std::string name;
  bool admitted = false;
  std::vector<std::int32_t> cards; // indexes of the cards it was admitted on
  std::int32_t memoryGiB = 0;
  std::int32_t computeShare = 0;
  std::string cpu;
  std::string memory;
  std::string message; // why it was refused
};
VANTOR_FIELDS(RoomPayload, (kind, "kind", kAlways), (name, "name", kAlways),
              (admitted, "admitted", kAlways), (cards, "cards", kOmitEmpty),
              (memoryGiB, "memoryGiB", kAlways), (computeShare, "computeShare", kAlways),
              (cpu, "cpu", kOmitEmpty), (memory, "memory", kOmitEmpty),
              (message, "message", kOmitEmpty))

struct ReservationStatus {
  std::string phase;
  std::string message;
  std::optional<PlacementResources> resources;
  std::vector<RoomCard> cards;
  std::optional<RoomBudget> budget;
  std::vector<RoomPayload> payloads;
  std::string eurPerHour;
  std::optional<Timestamp> reservedAt; // billing starts here
  std::optional<Timestamp> releasedAt;
  std::string costSoFarEUR;
};
VANTOR_FIELDS(ReservationStatus, (phase, "phase", kOmitEmpty), (message, "message", kOmitEmpty),
              (resources, "resources", kOmitEmpty), (cards, "cards", kOmitEmpty),
              (budget, "budget", kOmitEmpty), (payloads, "payloads", kOmitEmpty),
              (eurPerHour, "eurPerHour", kOmitEmpty), (reservedAt, "reservedAt", kOmitEmpty),
              (releasedAt, "releasedAt", kOmitEmpty), (costSoFarEUR, "costSoFarEUR", kOmitEmpty))

// A room: whole cards booked by the tenant and divided freely among its orders.
struct Reservation {
  std::string name;
  std::string flavor;               // a whole-card flavor
  std::optional<Schedule> schedule; // absent: a standing room
  std::optional<ReservationStatus> status;
  std::optional<Timestamp> createdAt;
};
VANTOR_FIELDS(Reservation, (name, "name", kAlways), (flavor, "flavor", kAlways),
              (schedule, "schedule", kOmitEmpty), (status, "status", kOmitEmpty),
              (createdAt, "createdAt", kOmitEmpty))

using ReservationList = Page<Reservation>;

// A capacity product: whole cards or a slice of one card, with an hourly price.
struct Flavor {
  std::string name;
  std::string gpuClass;
  std::string gpus; // GPU count as text; when empty, cardCount stands for it
  std::int32_t cardCount = 0;
  std::int32_t memoryGiB = 0;
  std::int32_t computeShare = 0;
  std::string chargeFraction;
  double eurPerHour = 0;
  std::string visibility;
  std::string description;
  std::optional<bool> available; // absent: unknown, which differs from false
};
VANTOR_FIELDS(Flavor, (name, "name", kAlways), (gpuClass, "gpuClass", kAlways),
              (gpus, "gpus", kOmitEmpty), (cardCount, "cardCount", kAlways),
              (memoryGiB, "memoryGiB", kAlways), (computeShare, "computeShare", kAlways),
              (chargeFraction, "chargeFraction", kAlways), (eurPerHour, "eurPerHour", kOmitEmpty),
              (visibility, "visibility", kOmitEmpty), (description, "description", kOmitEmpty),
              (available, "available", kOmitEmpty))

// All flavors (not paged), with the time their availability was measured.
struct FlavorList {
  std::vector<Flavor> items;
  std::optional<Timestamp> takenAt;
};
VANTOR_FIELDS(FlavorList, (items, "items", kAlways), (takenAt, "takenAt", kOmitEmpty))

// A ledger unit class with its supply.
struct GPUClass {
  std::string name;
  std::int32_t supply = 0;
  std::int32_t sellableFree = 0;
  std::int32_t surplusFree = 0;
  double eurPerHour = 0;
};
VANTOR_FIELDS(GPUClass, (name, "name", kAlways), (supply, "supply", kAlways),
              (sellableFree, "sellableFree", kAlways), (surplusFree, "surplusFree", kAlways),
              (eurPerHour, "eurPerHour", kOmitEmpty))

// All classes (not paged). takenAt carries no omission mark, so an absent time is written as
// null.
struct GPUClassList {
  std::vector<GPUClass> items;
  std::optional<Timestamp> takenAt;
};
VANTOR_FIELDS(GPUClassList, (items, "items", kAlways), (takenAt, "takenAt", kAlways))

// One bookable window.
struct GPUSlot {
  Timestamp start;
  Timestamp end;
};
VANTOR_FIELDS(GPUSlot, (start, "start", kAlways), (end, "end", kAlways))

// The next bookable windows within 28 days; none free is an empty list, still written.
struct GPUSlotList {
  std::string flavor;
  std::string class_;
  std::int32_t units = 0;
  std::int32_t hours = 0;
  std::vector<GPUSlot> items;
};
VANTOR_FIELDS(GPUSlotList, (flavor, "flavor", kOmitEmpty), (class_, "class", kAlways),
              (units, "units", kAlways), (hours, "hours", kAlways), (items, "items", kAlways))

} // namespace vantor::apitypes
