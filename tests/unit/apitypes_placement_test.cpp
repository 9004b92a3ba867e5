/*
 * Checks how placements, their patches, lists and dry-run results are written as JSON and read
 * from JSON and YAML. Records built in code are encoded and compared with exact text; texts are
 * decoded, then checked member by member or by encoding them again. Much of it turns on one
 * distinction: a member that is absent is left out, while one that is present but empty may have
 * to be written. The full placement literal is the only data defined outside the tests.
 */
#include "apitypes/placement.h"
#include "apitypes/yaml_codec.h"
#include "apitypes_wire_form.h"

#include <gtest/gtest.h>

namespace vantor::apitypes {
namespace {

using testing::decodeReply;
using testing::encode;
using testing::expectWireForm;

// A record with the members that `fill` sets (designated initialisers would have to name
// every member to stay clear of -Wmissing-field-initializers).
template <class T, class Fill> T filled(Fill fill) {
  // The braces value-initialise the record, so members that fill does not touch keep their
  // defaults and a row's expected text depends on nothing else. T has to be named at the call
  // because it cannot be deduced from fill.
  T record{};
  // The callback must take its parameter by reference, as the auto & lambdas below do. With a
  // plain auto it would change a copy, and the record would come back empty.
  fill(record);
  return record;
}

// Every member of a placement and of the records nested in it, in table order.
constexpr const char *kFullPlacement =
    R"({"name":"my-qwen","model":"qwen2.5-7b","servedName":"qwen","runtime":"vllm",)"
    R"("serving":{"image":"registry.example/vllm@sha256:abc","imageTag":"v0.6",)"
    R"("imagePolicy":"track","command":["python3","-m","vllm"],"args":["--max-model-len","8192"],)"
    R"("env":[{"name":"A","value":"1"},{"name":"EMPTY","value":""}],"secretRefs":["hf-token"],)"
    R"("endpoint":{"port":8000},"expose":{"kind":"http","port":8888,"authSecretRef":"gate"},)"
    R"("workspace":{"size":"50Gi","mountPath":"/data"},)"
    R"("health":{"path":"/healthz","timeoutSeconds":5},"modelMountPath":"/models",)"
    R"("metrics":{"port":9090,"path":"/prom"},"routing":{"telemetry":"llm-d"},)"
    R"("adapters":{"protocol":"vllm-lora"}},)"
    R"("replicas":2,"flavor":"r9700-8g","reservation":"room-a",)"
    R"("sizes":{"gpuMemoryGiB":16,"gpuComputeShare":50,"cpu":"4","memory":"48Gi"},)"
    R"("resources":{"allocationMode":"slice","flavor":"r9700-8g","gpuClass":"r9700",)"
    R"("gpus":"0.25","cardCount":0,"memoryGiB":8,"computeShare":25,"chargeFraction":"0.25",)"
    R"("cpu":"2","memory":"16Gi"},)"
    R"("gpuClass":"r9700","units":4,"sameFabricDomain":true,)"
    R"("schedule":{"startTime":"2026-03-01T08:00:00Z","endTime":"2026-03-01T18:00:00.5+01:00"},)"
    R"("command":["serve"],"teams":["ml","ops"],"visibility":"private","owner":"alice",)"
    R"("startupDeadlineSeconds":900,"waitForCapacity":true,"labels":{"env":"prod","team":"ml"},)"
    R"("desiredState":"Running","profile":"serving","idlePolicy":{"action":"suspend","after":"2h"},)"
    R"("externalRef":{"system":"jira","id":"ML-1","owner":"bob"},)"
    R"("gatewayModel":{"mode":"embedding","modelInfo":{"z":1,"a":{"nested":[true,null,1.5]}}},)"
    R"("status":{"phase":"Live","reservation":"res-1","inferenceService":"isvc-1",)"
    R"("message":"serving","workspace":"ws-1","exposeURL":"https://my-qwen.t.example",)"
    R"("idle":{"checkedAt":"2026-03-01T09:00:00Z","idleSince":"2026-03-01T08:30:00Z",)"
    R"("suspendAt":"2026-03-01T10:30:00Z","signals":["requests","gpu"],"message":"idle"},)"
    R"("gatewayURL":"https://gw.example/v1",)"
    R"("timeline":{"reservedAt":"2026-03-01T08:00:01Z","runningAt":"2026-03-01T08:05:00Z",)"
    R"("restartedAt":"2026-03-01T08:06:00Z","failedAt":"2026-03-01T08:07:00Z",)"
    R"("releasedAt":"2026-03-01T18:00:00Z"},)"
    R"("runningImages":[{"pod":"my-qwen-0","container":"engine","image":"vllm:v0.6",)"
    R"("digest":"sha256:111"}],)"
    R"("imagePullFailed":{"reason":"ErrImagePull","image":"vllm:v0.7","message":"denied",)"
    R"("since":"2026-03-01T08:01:00Z"},)"
    R"("imageUpdate":{"tag":"v0.6","current":"sha256:111","latest":"sha256:222",)"
    R"("available":true,"checkedAt":"2026-03-01T08:02:00.25Z","error":"rate limited"},)"
    R"("previousImage":"vllm@sha256:000","previousImageTag":"v0.5",)"
    R"("download":{"done":"1.2 GiB","total":"14 GiB","percent":8,"rate":"80 MB/s",)"
    R"("eta":"3m","updatedAt":"2026-03-01T08:03:00Z"},"warnings":["tag moved"]},)"
    R"("createdAt":"2026-02-28T12:00:00.123456789Z"})";

// The text is checked as a whole first, then a few members are read from the decoded record, since
// a text comparison alone does not show which member a value landed in.
TEST(PlacementRecords, FullPlacementMatchesItsWireForm) {
  expectWireForm<Placement>(kFullPlacement);
  auto p = decodeReply<Placement>(kFullPlacement);
  // ASSERT rather than EXPECT: the test has to stop here if a record is absent, because the next
  // line dereferences both optionals. The && keeps the check itself from reaching through an empty
  // serving.
  ASSERT_TRUE(p.serving && p.serving->endpoint);
  EXPECT_EQ(p.serving->endpoint->port, 8000);
  ASSERT_TRUE(p.schedule && p.schedule->endTime);
  // The end time is written with +01:00, which is 1 * 60 * 60 = 3600 seconds. The offset is kept
  // with the time instead of being folded into UTC, so the text can be written back with the same
  // offset.
  EXPECT_EQ(p.schedule->endTime->offsetSeconds, 3600);
  ASSERT_TRUE(p.gatewayModel);
  // Passed-through values keep their member order.
  EXPECT_EQ(p.gatewayModel->modelInfo.begin().key(), "z");
  ASSERT_TRUE(p.status && p.status->imageUpdate);
  EXPECT_TRUE(p.status->imageUpdate->available);
}

// The always-written keys differ even between similar records: Endpoint keeps a port of 0 while
// MetricsEndpoint drops it, and PlacementResources keeps its zero counts while RoomSizes writes
// nothing. A GatewayModel whose modelInfo is an empty object gives the same text as one never
// filled, but DryRunResult writes rendered as null.
TEST(PlacementRecords, EmptyRecordsWriteOnlyTheirAlwaysKeys) {
  // Holding the encoded Json lets one table cover records of many types. The text is made in the
  // loop below.
  struct Case {
    Json encoded;
    const char *json;
  } cases[] = {
      {toJson(Placement{}), R"({"name":""})"},
      {toJson(Serving{}), R"({"image":""})"},
      {toJson(Endpoint{}), R"({"port":0})"},
      {toJson(Expose{}), R"({"port":0,"authSecretRef":""})"},
      {toJson(Workspace{}), R"({"size":""})"},
      {toJson(HealthCheck{}), R"({"path":""})"},
      {toJson(MetricsEndpoint{}), "{}"},
      {toJson(Routing{}), "{}"},
      {toJson(AdapterSupport{}), "{}"},
      {toJson(EnvVar{}), R"({"name":"","value":""})"},
      {toJson(RoomSizes{}), "{}"},
      {toJson(PlacementResources{}),
       R"({"flavor":"","gpuClass":"","cardCount":0,"memoryGiB":0,"computeShare":0,)"
       R"("chargeFraction":""})"},
      {toJson(Schedule{}), "{}"},
      {toJson(IdlePolicy{}), "{}"},
      {toJson(ExternalRef{}), R"({"system":""})"},
      {toJson(GatewayModel{}), "{}"},
      {toJson(filled<GatewayModel>([](auto &g) { g.modelInfo = Json::object(); })), "{}"},
      {toJson(PlacementStatus{}), "{}"},
      {toJson(IdleStatus{}), "{}"},
      {toJson(PlacementTimeline{}), "{}"},
      {toJson(RunningImage{}), R"({"pod":"","container":"","image":""})"},
      {toJson(ImagePullFailure{}), R"({"reason":"","image":""})"},
      {toJson(DownloadStatus{}), "{}"},
      {toJson(ServingPatch{}), "{}"},
      {toJson(PlacementPatch{}), "{}"},
      {toJson(PlacementList{}), R"({"items":[]})"},
      {toJson(DryRunResult{}), R"({"placement":{"name":""},"rendered":null})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(writeJSON(c.encoded, 0), c.json);
}

// One placement is carried through three states, so the order of the steps matters: serving has to
// be reset before the schedule is added, or it would still be in the last text.
TEST(PlacementRecords, AbsentNestedRecordsAreLeftOut) {
  Placement p;
  p.name = "p";
  EXPECT_EQ(encode(p), R"({"name":"p"})");

  // emplace returns a reference to the new Serving, so the image can be set in the same statement.
  p.serving.emplace().image = "img";
  EXPECT_EQ(encode(p), R"({"name":"p","serving":{"image":"img"}})");

  // A present but empty schedule is still a record, so it is written: only absence omits it.
  p.serving.reset();
  p.schedule.emplace();
  EXPECT_EQ(encode(p), R"({"name":"p","schedule":{}})");
}

// In a patch, presence alone decides whether a member is written. An empty list, an empty string,
// an empty map and a zero all appear once set, though Placement leaves out the same values.
// Applying Placement's omission rule here would make it impossible to send an empty value.
TEST(PlacementRecords, PatchWritesExactlyThePresentMembers) {
  // The patch is kept as a record and encoded in the loop, as the rows share one type.
  struct Case {
    PlacementPatch patch;
    const char *json;
  } cases[] = {
      {filled<PlacementPatch>([](auto &p) { p.desiredState = "Suspended"; }),
       R"({"desiredState":"Suspended"})"},
      {filled<PlacementPatch>([](auto &p) { p.teams.emplace(); }), R"({"teams":[]})"},
      {filled<PlacementPatch>([](auto &p) {
         p.teams = std::vector<std::string>{"a", "b"};
       }),
       R"({"teams":["a","b"]})"},
      {filled<PlacementPatch>([](auto &p) { p.visibility = ""; }), R"({"visibility":""})"},
      {filled<PlacementPatch>([](auto &p) { p.replicas = p.startupDeadlineSeconds = 0; }),
       R"({"replicas":0,"startupDeadlineSeconds":0})"},
      {filled<PlacementPatch>([](auto &p) { p.labels.emplace(); }), R"({"labels":{}})"},
      {filled<PlacementPatch>([](auto &p) {
         // The schedule has neither time set and still gives {}. Inside idlePolicy its own rule
         // applies: after is empty and is left out, so just action remains.
         p.schedule.emplace();
         p.idlePolicy.emplace().action = "none";
       }),
       R"({"schedule":{},"idlePolicy":{"action":"none"}})"},
      {filled<PlacementPatch>([](auto &p) { p.serving.emplace().image = "vllm:v0.7"; }),
       R"({"serving":{"image":"vllm:v0.7"}})"},
      {filled<PlacementPatch>([](auto &p) {
         // This creates the serving patch and an empty args list inside it. The next line must use
         // -> and not emplace again, which would replace the serving patch and lose args.
         p.serving.emplace().args.emplace();
         // EnvVar is filled by position, name then value. The empty value is still written, since
         // both of its keys always are.
         p.serving->env = std::vector<EnvVar>{{"A", ""}};
       }),
       R"({"serving":{"args":[],"env":[{"name":"A","value":""}]}})"},
      {filled<PlacementPatch>([](auto &p) {
         // Sets ten members together, with teams present but empty among them, to check their
         // order in the text and that the empty one is not lost between filled ones.
         p.schedule.emplace().endTime = parseRFC3339("2026-04-01T00:00:00Z").value();
         p.teams.emplace();
         p.visibility = "tenant";
         // After this emplace the serving patch exists, so imagePolicy is added through -> on the
         // following line.
         p.serving.emplace().image = "i";
         p.serving->imagePolicy = "pinned";
         p.replicas = 3;
         p.flavor = "r9700-1";
         p.startupDeadlineSeconds = 600;
         p.labels = std::map<std::string, std::string>{{"k", "v"}};
         p.desiredState = "Running";
         // The two strings are taken by position: the first is action, the second after.
         p.idlePolicy = IdlePolicy{"suspend", "30m"};
       }),
       R"({"schedule":{"endTime":"2026-04-01T00:00:00Z"},"teams":[],"visibility":"tenant",)"
       R"("serving":{"image":"i","imagePolicy":"pinned"},"replicas":3,"flavor":"r9700-1",)"
       R"("startupDeadlineSeconds":600,"labels":{"k":"v"},"desiredState":"Running",)"
       R"("idlePolicy":{"action":"suspend","after":"30m"}})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(encode(c.patch), c.json);
}

// The reverse of the test above. Each [] in the text must give an optional that holds an empty
// list, and each missing key an empty optional; encoding such a patch again would otherwise add or
// lose members.
TEST(PlacementRecords, PatchDecodingTellsAbsentFromEmpty) {
  PlacementPatch patch;
  ASSERT_TRUE(decodeJSON(R"({"teams":[],"serving":{"command":[]}})", patch));
  ASSERT_TRUE(patch.teams);
  EXPECT_TRUE(patch.teams->empty());
  // Both levels are asserted before args is read through serving below.
  ASSERT_TRUE(patch.serving && patch.serving->command);
  // args is missing right beside a command that is given, so presence is tracked for each member
  // and not for the serving patch as a whole.
  EXPECT_FALSE(patch.serving->args);
  EXPECT_FALSE(patch.labels);
  EXPECT_FALSE(patch.desiredState);
}

// Members the records do not know are skipped at every level used here: the placement, its
// serving, its status and the timeline. They are not kept, so encoding the record again gives a
// text without them.
TEST(PlacementRecords, RepliesWithUnknownMembersDecode) {
  Placement p;
  ASSERT_TRUE(
      decodeJSON(R"({"name":"p","futureFlag":true,"serving":{"image":"i","sidecars":[{"x":1}]},)"
                 R"("status":{"phase":"Ready","conditions":[{"type":"A"}],)"
                 R"("timeline":{"scheduledAt":"2026-01-01T00:00:00Z"}}})",
                 p));
  // The timeline held nothing but an unknown member. It was still given, so it is present and
  // empty and comes back as {}.
  EXPECT_EQ(encode(p), R"({"name":"p","serving":{"image":"i"},"status":{"phase":"Ready",)"
                       R"("timeline":{}}})");

  // total is not a member of the list record and disappears, as does x in the first item, while
  // nextCursor and hasMore survive.
  PlacementList page;
  ASSERT_TRUE(decodeJSON(R"({"items":[{"name":"a","x":1},{"name":"b"}],"nextCursor":"c2",)"
                         R"("hasMore":true,"total":7})",
                         page));
  // Stops the test on a wrong size, because the next line indexes the second item.
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[1].name, "b");
  EXPECT_EQ(encode(page), R"({"items":[{"name":"a"},{"name":"b"}],"nextCursor":"c2",)"
                          R"("hasMore":true})");

  // A null list reads as an empty one and is written back as [], so null does not survive a round
  // trip.
  PlacementList nullItems;
  ASSERT_TRUE(decodeJSON(R"({"items":null})", nullItems));
  EXPECT_EQ(encode(nullItems), R"({"items":[]})");
}

TEST(PlacementRecords, DryRunPassesTheRenderingThroughAsItComes) {
  // The rendering is deliberately unlike a placement: its inner object has z before a, and count
  // is a fraction. Sorting the keys or forcing numbers to integers would change the text.
  constexpr const char *kReply =
      R"({"placement":{"name":"p","replicas":1,"flavor":"r9700-1"},)"
      R"("rendered":{"kind":"List","items":[{"z":"last","a":"first"}],"count":2.5}})";
  expectWireForm<DryRunResult>(kReply);
  auto result = decodeReply<DryRunResult>(kReply);
  EXPECT_EQ(result.placement.replicas, 1);
  // Reads one nested object out of the rendering and writes it alone: z still comes first, where
  // sorted keys would put a there.
  EXPECT_EQ(writeJSON(result.rendered["items"][0], 0), R"({"z":"last","a":"first"})");
}

// Placement files are YAML with the same keys as the JSON records.
TEST(PlacementRecords, PlacementFileInYamlUsesTheSameKeys) {
  // Quoting decides the type of passed-through values: 8192 becomes a number and true a boolean,
  // while "42" stays a string. The quoted "1" and "8000" fill string members in the same way, and
  // the unquoted start time is read as a time.
  constexpr const char *kFile = R"(name: my-qwen
flavor: r9700-8g
serving:
    image: vllm:v0.6
    args: ["--port", "8000"]
    env:
        - name: A
          value: "1"
    endpoint:
        port: 8000
labels:
    team: ml
teams: []
schedule:
    startTime: 2026-03-01T08:00:00Z
waitForCapacity: true
gatewayModel:
    mode: chat
    modelInfo:
        maxTokens: 8192
        vision: true
        note: "42"
)";
  Placement p;
  ASSERT_TRUE(decodeYAML(kFile, p, {.strict = true}));
  // Encoding gives the record's own key order, not the file's: serving comes before flavor
  // although the file has them the other way round. The empty teams list is gone, because a
  // placement, unlike a patch, leaves out an empty list. Inside modelInfo the order of the file is
  // kept.
  EXPECT_EQ(encode(p),
            R"({"name":"my-qwen","serving":{"image":"vllm:v0.6","args":["--port","8000"],)"
            R"("env":[{"name":"A","value":"1"}],"endpoint":{"port":8000}},"flavor":"r9700-8g",)"
            R"("schedule":{"startTime":"2026-03-01T08:00:00Z"},"waitForCapacity":true,)"
            R"("labels":{"team":"ml"},)"
            R"("gatewayModel":{"mode":"chat","modelInfo":{"maxTokens":8192,"vision":true,)"
            R"("note":"42"}}})");
}

} // namespace
} // namespace vantor::apitypes
