/*
 * Checks how the capacity records are written to and read from JSON: reservations, flavors, GPU
 * classes and free slots. Full records are handed to expectWireForm as one literal text each,
 * while empty ones go through toJson and writeJSON. The remaining tests decode a short reply with
 * decodeJSON, look at the members and compare the text from encode, which shows both what was read
 * and what is left out when writing.
 */
#include "apitypes/capacity.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

TEST(CapacityRecords, FullRecordsMatchTheirWireForm) {
  // The budget adds up from the admitted payload alone: 16 GiB, share 50, 4 cpu and 48Gi are used,
  // so 64 - 16 leaves 48 GiB free. The training job wants 64 GiB and is not admitted, so it counts
  // in no dimension. Card 1 has no device and the job has no cards, so lists mix items with and
  // without optional members.
  expectWireForm<Reservation>(
      R"({"name":"room-a","flavor":"r9700-2",)"
      R"("schedule":{"startTime":"2026-03-01T08:00:00Z","endTime":"2026-03-02T08:00:00Z"},)"
      R"("status":{"phase":"Reserved","message":"cards held",)"
      R"("resources":{"flavor":"r9700-2","gpuClass":"r9700","cardCount":2,"memoryGiB":64,)"
      R"("computeShare":0,"chargeFraction":"1"},)"
      R"("cards":[{"index":0,"device":"card0"},{"index":1}],)"
      R"("budget":{"gpuMemoryGiB":{"total":"64","used":"16","free":"48"},)"
      R"("computeShare":{"total":"200","used":"50","free":"150"},)"
      R"("cpu":{"total":"32","used":"4","free":"28"},)"
      R"("memory":{"total":"256Gi","used":"48Gi","free":"208Gi"}},)"
      R"("payloads":[{"kind":"placement","name":"my-qwen","admitted":true,"cards":[0,1],)"
      R"("memoryGiB":16,"computeShare":50,"cpu":"4","memory":"48Gi"},)"
      R"({"kind":"trainingJob","name":"lora-1","admitted":false,"memoryGiB":64,)"
      R"("computeShare":100,"message":"no room left"}],)"
      R"("eurPerHour":"3.20","reservedAt":"2026-03-01T08:00:01.5Z",)"
      R"("releasedAt":"2026-03-02T08:00:00Z","costSoFarEUR":"12.80"},)"
      R"("createdAt":"2026-02-28T12:00:00Z"})");

  // The first flavor is a part of a card: cardCount is 0 and gpus, computeShare and chargeFraction
  // all say a quarter, as do its 8 GiB against the 32 of the whole card below. eurPerHour is a
  // number here, while a reservation's status carries it as text.
  expectWireForm<FlavorList>(
      R"({"items":[{"name":"r9700-8g","gpuClass":"r9700","gpus":"0.25","cardCount":0,)"
      R"("memoryGiB":8,"computeShare":25,"chargeFraction":"0.25","eurPerHour":0.45,)"
      R"("visibility":"private","description":"a quarter card","available":false},)"
      R"({"name":"r9700-1","gpuClass":"r9700","cardCount":1,"memoryGiB":32,"computeShare":0,)"
      R"("chargeFraction":"1","eurPerHour":2,"available":true}],)"
      R"("takenAt":"2026-03-01T08:00:00Z"})");

  expectWireForm<GPUClassList>(
      R"({"items":[{"name":"r9700","supply":16,"sellableFree":3,"surplusFree":1,)"
      R"("eurPerHour":1.8}],"takenAt":"2026-03-01T08:00:00Z"})");

  // This list names the GPU class "class", where a flavor uses "gpuClass". Both windows last the 8
  // hours of "hours", and the second is given at +02:00, so the offset is part of the wire form.
  expectWireForm<GPUSlotList>(
      R"({"flavor":"r9700-2","class":"r9700","units":2,"hours":8,)"
      R"("items":[{"start":"2026-03-01T08:00:00Z","end":"2026-03-01T16:00:00Z"},)"
      R"({"start":"2026-03-03T00:00:00+02:00","end":"2026-03-03T08:00:00+02:00"}]})");

  expectWireForm<ReservationList>(
      R"({"items":[{"name":"room-a","flavor":"r9700-2"}],"nextCursor":"n","hasMore":true})");
}

TEST(CapacityRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // The four dimensions of a budget are written even when nothing is set, each with three empty
  // strings.
  constexpr const char *kEmptyDimension = R"({"total":"","used":"","free":""})";
  // Each record is encoded while the table is built, so records of different types fit into one
  // array.
  struct Case {
    Json encoded;
    std::string json;
  } cases[] = {
      {toJson(Reservation{}), R"({"name":"","flavor":""})"},
      {toJson(ReservationStatus{}), "{}"},
      {toJson(RoomCard{}), R"({"index":0})"},
      {toJson(RoomBudget{}), std::string(R"({"gpuMemoryGiB":)") + kEmptyDimension +
                                 R"(,"computeShare":)" + kEmptyDimension + R"(,"cpu":)" +
                                 kEmptyDimension + R"(,"memory":)" + kEmptyDimension + "}"},
      {toJson(RoomPayload{}),
       R"({"kind":"","name":"","admitted":false,"memoryGiB":0,"computeShare":0})"},
      {toJson(ReservationList{}), R"({"items":[]})"},
      {toJson(Flavor{}), R"({"name":"","gpuClass":"","cardCount":0,"memoryGiB":0,)"
                         R"("computeShare":0,"chargeFraction":""})"},
      {toJson(FlavorList{}), R"({"items":[]})"},
      {toJson(GPUClass{}), R"({"name":"","supply":0,"sellableFree":0,"surplusFree":0})"},
      // takenAt of the class list carries no omission mark.
      {toJson(GPUClassList{}), R"({"items":[],"takenAt":null})"},
      {toJson(GPUSlotList{}), R"({"class":"","units":0,"hours":0,"items":[]})"},
  };
  // Indent 0 gives compact text. Comparing text rather than documents also pins the order of the
  // keys.
  for (const auto &c : cases)
    EXPECT_EQ(writeJSON(c.encoded, 0), c.json);
}

TEST(CapacityRecords, FlavorAvailabilityHasThreeStates) {
  // The closing brace is left off so that each case can end the object itself, with or without the
  // available member.
  constexpr const char *kBase =
      R"({"name":"f","gpuClass":"c","cardCount":1,"memoryGiB":32,"computeShare":0,)"
      R"("chargeFraction":"1")";
  struct Case {
    std::string json;
    std::optional<bool> available;
  } cases[] = {
      {std::string(kBase) + "}", std::nullopt},
      {std::string(kBase) + R"(,"available":false})", false},
      {std::string(kBase) + R"(,"available":true})", true},
  };
  for (const auto &c : cases) {
    // A new record for each case, so a value read earlier cannot stand in for a missing member.
    Flavor flavor;
    ASSERT_TRUE(decodeJSON(c.json, flavor)) << c.json;
    EXPECT_EQ(flavor.available, c.available) << c.json;
    // A false value must be written and only an unset one left out; otherwise "not available" and
    // "not stated" would look the same to a reader.
    EXPECT_EQ(encode(flavor), c.json);
  }
}

TEST(CapacityRecords, ReservationWithoutScheduleIsStanding) {
  Reservation room;
  // billingMode is not a member of the status. Decoding without the strict option passes over it,
  // and the text expected below no longer has it.
  ASSERT_TRUE(decodeJSON(R"({"name":"room-a","flavor":"r9700-2","status":{"phase":"Reserved",)"
                         R"("eurPerHour":"3.20","costSoFarEUR":"0.00","billingMode":"hourly"}})",
                         room));
  EXPECT_FALSE(room.schedule);
  // Stops the test here if the status is absent, because the next check dereferences it.
  ASSERT_TRUE(room.status);
  // Decimal prices of a room stay text exactly as they came.
  EXPECT_EQ(room.status->costSoFarEUR, "0.00");
  EXPECT_EQ(encode(room), R"({"name":"room-a","flavor":"r9700-2","status":{"phase":"Reserved",)"
                          R"("eurPerHour":"3.20","costSoFarEUR":"0.00"}})");
}

TEST(CapacityRecords, SlotListWithoutFreeWindowsWritesAnEmptyList) {
  // A missing, a null and an empty list must all decode to an empty vector. Writing then gives
  // "items":[] for each, so readers of the output never have to handle null.
  for (const char *reply : {R"({"class":"r9700","units":1,"hours":4})",
                            R"({"class":"r9700","units":1,"hours":4,"items":null})",
                            R"({"class":"r9700","units":1,"hours":4,"items":[]})"}) {
    GPUSlotList slots;
    ASSERT_TRUE(decodeJSON(reply, slots)) << reply;
    EXPECT_TRUE(slots.items.empty());
    EXPECT_EQ(encode(slots), R"({"class":"r9700","units":1,"hours":4,"items":[]})");
  }
}

} // namespace
} // namespace vantor::apitypes
