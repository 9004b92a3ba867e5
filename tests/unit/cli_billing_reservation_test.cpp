/*
 * Pins the exact text printed for a room and the parsing of its time window. The printing tests
 * fill a ReservationStatus by hand, render it through roomText into a string and compare the whole
 * output, so a changed space or line order fails them. The window tests pass two flag values to
 * parseWindow and check either the optional window inside the result or the full error message.
 */
#include "cli/billing/reservation.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor::cli {
namespace {

using apitypes::ReservationStatus;

std::string roomText(const std::optional<ReservationStatus> &status) {
  std::ostringstream out;
  printRoom(out, "ft-week", "r9700-2", status);
  return out.str();
}

// Arguments go in as total, used, free, but the budget line prints free before total: ("64", "52",
// "12") comes out as 12/64.
apitypes::RoomDimension dimension(std::string total, std::string used, std::string free) {
  return {std::move(total), std::move(used), std::move(free)};
}

// No status at all differs from an empty one: here even the phase, price and cards lines are
// missing.
TEST(PrintRoom, WithoutStatusShowsOnlyNameAndFlavor) {
  EXPECT_EQ(roomText(std::nullopt), "name:     ft-week\nflavor:   r9700-2\n");
}

TEST(PrintRoom, ShowsPhasePriceCardsBudgetAndPayloads) {
  ReservationStatus status;
  status.phase = "Reserved";
  status.message = "cards held";
  status.eurPerHour = "3.60";
  status.costSoFarEUR = "12.40";
  // A card with an empty name prints its index alone, so the second entry gives "1" and not "1=".
  status.cards = {{0, "gpu-0"}, {1, ""}};
  status.budget =
      apitypes::RoomBudget{dimension("64", "52", "12"), dimension("200", "130", "70"),
                           dimension("32", "26", "6"), dimension("128Gi", "104Gi", "24Gi")};
  // The bool decides how a payload line ends: true lists the card indexes, {0, 1} becoming [0 1],
  // and false prints the last field as the reason. The "10" and "40Gi" of the first payload do not
  // appear in the text.
  status.payloads = {
      {"placement", "qwen", true, {0}, 20, 30, "10", "40Gi", ""},
      {"training-job", "ft", true, {0, 1}, 32, 100, "", "", ""},
      {"placement", "big", false, {}, 64, 200, "", "", "not enough free GPU memory in the room"},
  };
  EXPECT_EQ(roomText(status),
            "name:     ft-week\n"
            "flavor:   r9700-2\n"
            "phase:    Reserved (cards held)\n"
            "price:    3.60 EUR/h, so far 12.40 EUR\n"
            "cards:    0=gpu-0, 1\n"
            "budget:   GPU 12/64 GiB free, compute 70/200, CPU 6/32, memory 24Gi/128Gi\n"
            "  placement/qwen  20 GiB  30%  admitted on card(s) [0]\n"
            "  training-job/ft  32 GiB  100%  admitted on card(s) [0 1]\n"
            "  placement/big  64 GiB  200%  refused: not enough free GPU memory in the room\n");
}

TEST(PrintRoom, LeavesOutWhatTheStatusLacks) {
  // A dry run: no phase yet, a price without cost so far, no cards and no budget.
  ReservationStatus status;
  status.eurPerHour = "3.60";
  // Phase and cards keep their lines with a "-", while the budget and payload lines disappear.
  EXPECT_EQ(roomText(status), "name:     ft-week\n"
                              "flavor:   r9700-2\n"
                              "phase:    -\n"
                              "price:    3.60 EUR/h\n"
                              "cards:    -\n");
}

TEST(ParseWindow, StandingRoomOrBothEnds) {
  auto standing = parseWindow("", "");
  ASSERT_TRUE(standing);
  // Success has two layers: the outer value means the flags were valid, the empty inner one means
  // a standing room.
  EXPECT_FALSE(standing->has_value());

  auto window = parseWindow("2026-11-02T08:00:00Z", "2026-11-06T18:00:00+01:00");
  ASSERT_TRUE(window && window->has_value()) << window.error().message();
  // Each end keeps the offset it was given; +01:00 is not converted to UTC.
  EXPECT_EQ(formatRFC3339(*(*window)->startTime), "2026-11-02T08:00:00Z");
  EXPECT_EQ(formatRFC3339(*(*window)->endTime), "2026-11-06T18:00:00+01:00");
}

TEST(ParseWindow, Errors) {
  // Has to outlive the loop, because the table stores only pointers into this string.
  const std::string together = "--from and --until go together (omit both for a standing room)";
  struct Case {
    const char *from, *until, *message;
  } cases[] = {
      {"2026-11-02T08:00:00Z", "", together.c_str()},
      {"", "2026-11-06T18:00:00Z", together.c_str()},
      {"monday", "2026-11-06T18:00:00Z",
       R"(--from: parsing time "monday" as "2006-01-02T15:04:05Z07:00": cannot parse "monday" as "2006")"},
      {"2026-11-02T08:00:00Z", "2026-11-06",
       R"(--until: parsing time "2026-11-06" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
  };
  // "monday" already fails at the year, whereas "2026-11-06" is used up by the date, which is why
  // its message complains about "" where "T" should follow.
  for (const Case &c : cases) {
    auto window = parseWindow(c.from, c.until);
    ASSERT_FALSE(window) << c.from << " " << c.until;
    EXPECT_EQ(window.error().message(), c.message);
  }
}

} // namespace
} // namespace vantor::cli
