/*
 * Covers the flags that describe a room: which ones a command gets, and how given values change an
 * order that already has a reservation and sizes. applyTo treats the two as one unit, so giving
 * either replaces both, and giving nothing leaves both alone.
 */
#include "apitypes/json_writer.h"
#include "cli/kit/room_flags.h"

#include <gtest/gtest.h>

namespace vantor::cli {
namespace {

TEST(RoomFlags, SlicesAddTheComputeShare) {
  cmdline::Command placement, training;
  addRoomFlags(placement, true);
  addRoomFlags(training, false);
  EXPECT_NE(placement.flags().lookup("gpu-compute"), nullptr);
  EXPECT_EQ(training.flags().lookup("gpu-compute"), nullptr);
  EXPECT_EQ(training.flags().lookup("gpu-memory")->usage,
            "GPU memory in GiB inside the room - whole cards (a multiple of the card)");
}

TEST(RoomFlags, TakeOverReservationAndSizesAsOneUnit) {
  struct Case {
    const char *name;
    RoomFlags flags;
    std::string wantReservation;
    std::string wantSizes;
  } cases[] = {
      {"nothing given keeps the order's room", {"", 0, 0, "", ""}, "spec-room", R"({"cpu":"2"})"},
      {"a room alone drops the sizes", {"r", 0, 0, "", ""}, "r", "none"},
      {"a size alone clears the room", {"", 16, 0, "", ""}, "", R"({"gpuMemoryGiB":16})"},
      {"every size",
       {"r", 20, 30, "4", "48Gi"},
       "r",
       R"({"gpuMemoryGiB":20,"gpuComputeShare":30,"cpu":"4","memory":"48Gi"})"},
  };
  for (const auto &c : cases) {
    std::string reservation = "spec-room";
    // Starts from a room and a cpu size so that leftovers show: with 16 GiB alone, the reservation
    // becomes empty and the old cpu "2" is gone too.
    std::optional<apitypes::RoomSizes> sizes = apitypes::RoomSizes{0, 0, "2", ""};
    c.flags.applyTo(reservation, sizes);
    EXPECT_EQ(reservation, c.wantReservation) << c.name;
    // Zero and empty sizes are left out of the JSON, and "none" marks an order without a sizes
    // block.
    EXPECT_EQ(sizes ? apitypes::writeJSON(apitypes::toJson(*sizes), 0) : "none", c.wantSizes)
        << c.name;
  }
}

} // namespace
} // namespace vantor::cli
