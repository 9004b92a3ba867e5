/*
 * Checks how a wanted stack is compared with what the server holds, how work runs over its
 * objects, and how plans and states are printed. Planning fills a StackObject with an action,
 * readable change lines and, for an update, a patch; the text functions then turn such entries
 * into a table or an error. Everything is built in memory, so no server is needed. Change lines,
 * patches and tables are compared as exact text, so their wording, order and padding are fixed by
 * these tests.
 */
#include "cli/stack/describe.h"
#include "cli/stack/stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::cli {
namespace {

using apitypes::Json;
using apitypes::Placement;

// The server's side of the comparison. It carries args, env, an endpoint and a status that
// filePlacement leaves out, so a case without edits shows that such extras are not differences.
Placement serverPlacement() {
  Placement p;
  p.name = "qwen";
  p.model = "Qwen/Qwen3-8B";
  p.flavor = "r9700-1";
  p.replicas = 1;
  p.owner = "tenant";
  p.labels = {{"stack", "demo"}};
  p.serving = apitypes::Serving{};
  p.serving->image = "vllm/vllm-openai@sha256:abc";
  // The server's image is a digest while the file names a tag. The file's image is also matched
  // against this field, otherwise the unedited pair would show a change.
  p.serving->imageTag = "vllm/vllm-openai:v1";
  p.serving->args = {"--max-model-len", "8192"};
  // The values must not turn up in a change line; a case below changes B to check this.
  p.serving->env = {{"A", "1"}, {"B", "secret-ish"}};
  p.serving->endpoint = apitypes::Endpoint{8000};
  p.status = apitypes::PlacementStatus{};
  p.status->phase = "Running";
  return p;
}

// The file's placement: only some fields set, the stack label merged in.
Placement filePlacement() {
  Placement p;
  p.name = "qwen";
  p.model = "Qwen/Qwen3-8B";
  p.flavor = "r9700-1";
  p.labels = {{"stack", "demo"}};
  p.serving = apitypes::Serving{};
  p.serving->image = "vllm/vllm-openai:v1";
  return p;
}

TEST(PlanPlacement, Outcomes) {
  struct Case {
    const char *what;
    // Edits the file's placement, the server's placement and the record of lists given in the
    // file, in that order.
    std::function<void(Placement &want, Placement &have, ServingListKeys &given)> change;
    const char *action;
    std::vector<std::string> changes;
    const char *patch; // the patch as JSON, empty for none
  };
  const Case cases[] = {
      {"server defaults are not differences",
       [](Placement &, Placement &, ServingListKeys &) {},
       "unchanged",
       {},
       ""},
      {"replicas 1 -> 2",
       [](Placement &w, Placement &, ServingListKeys &) { w.replicas = 2; },
       "update",
       {"replicas: 1 -> 2"},
       R"({"replicas":2})"},
      {"server replicas 0 counts as 1",
       [](Placement &w, Placement &h, ServingListKeys &) {
         // A server value of 0 reads as one replica, so asking for 1 is no change and needs no
         // patch.
         w.replicas = 1;
         h.replicas = 0;
       },
       "unchanged",
       {},
       ""},
      {"model changed with replicas: only the fixed line",
       [](Placement &w, Placement &, ServingListKeys &) {
         // The model cannot be patched. The replicas change from 1 to 3 is therefore in neither
         // the change lines nor a patch, as the object has to be recreated anyway.
         w.model = "Other/Model";
         w.replicas = 3;
       },
       "needs-recreate",
       {R"(model: "Qwen/Qwen3-8B" -> "Other/Model")"},
       ""},
      {"tenant visibility equals an empty server value",
       [](Placement &w, Placement &, ServingListKeys &) { w.visibility = "tenant"; },
       "unchanged",
       {},
       ""},
      {"teams in another order",
       [](Placement &w, Placement &h, ServingListKeys &) {
         w.teams = {"b", "a"};
         h.teams = {"a", "b"};
       },
       "unchanged",
       {},
       ""},
      {"teams with a duplicate",
       [](Placement &w, Placement &h, ServingListKeys &) {
         // Order does not matter for teams, as the case above shows, but repeats do: [a a b]
         // against [a b] is an update, so comparing them as sets would be wrong.
         w.teams = {"a", "a", "b"};
         h.teams = {"a", "b"};
       },
       "update",
       {"teams: [a b] -> [a a b]"},
       R"({"teams":["a","a","b"]})"},
      {"label added on the server",
       [](Placement &, Placement &h, ServingListKeys &) { h.labels["team"] = "x"; },
       "update",
       {"labels: {stack=demo,team=x} -> {stack=demo}"},
       R"({"labels":{"stack":"demo"}})"},
      {"env values never shown",
       [](Placement &w, Placement &, ServingListKeys &g) {
         // Only the names are printed, so the line reads [A B] on both sides although B has a new
         // value. The patch still carries the full list with its values.
         w.serving->env = {{"A", "1"}, {"B", "changed"}};
         g.env = true;
       },
       "update",
       {"serving.env: [A B] -> [A B]"},
       R"({"serving":{"env":[{"name":"A","value":"1"},{"name":"B","value":"changed"}]}})"},
      {"args left out of the file are not compared",
       [](Placement &, Placement &, ServingListKeys &) {},
       "unchanged",
       {},
       ""},
      {"an empty args list given in the file clears them",
       [](Placement &, Placement &, ServingListKeys &g) { g.args = true; },
       "update",
       {"serving.args: [--max-model-len 8192] -> []"},
       R"({"serving":{"args":[]}})"},
      {"image by digest differs",
       [](Placement &w, Placement &, ServingListKeys &) { w.serving->image = "vllm/x:v2"; },
       "update",
       {"serving.image: vllm/vllm-openai@sha256:abc -> vllm/x:v2"},
       R"({"serving":{"image":"vllm/x:v2"}})"},
      {"mutable lines in table order",
       [](Placement &w, Placement &, ServingListKeys &) {
         w.flavor = "r9700-2";
         // Not set on the server, which the change line shows as 0.
         w.startupDeadlineSeconds = 600;
       },
       "update",
       {"flavor: r9700-1 -> r9700-2", "startupDeadlineSeconds: 0 -> 600"},
       R"({"flavor":"r9700-2","startupDeadlineSeconds":600})"},
      {"gpuClass, units and waitForCapacity are never compared",
       [](Placement &w, Placement &, ServingListKeys &) {
         w.gpuClass = "x";
         w.units = 4;
         w.waitForCapacity = true;
       },
       "unchanged",
       {},
       ""},
      {"a fixed serving field",
       [](Placement &w, Placement &, ServingListKeys &) {
         // The endpoint is compared once the file sets one, and a different port cannot be patched
         // in place.
         w.serving->endpoint = apitypes::Endpoint{9000};
       },
       "needs-recreate",
       {"serving.endpoint.port: 8000 -> 9000"},
       ""},
      {"a standing schedule on both sides",
       [](Placement &w, Placement &, ServingListKeys &) { w.schedule = apitypes::Schedule{}; },
       "unchanged",
       {},
       ""},
  };
  for (const Case &c : cases) {
    Placement want = filePlacement();
    Placement have = serverPlacement();
    // Starts with no list marked as given, so the server's args and env are left alone unless a
    // case sets the flag.
    ServingListKeys given;
    c.change(want, have, given);
    StackObject entry;
    planPlacement(entry, want, have, given);
    EXPECT_EQ(entry.action, c.action) << c.what;
    EXPECT_EQ(entry.changes, c.changes) << c.what;
    // Entries that are unchanged or need a recreate must hold no patch at all, not merely an empty
    // one.
    if (std::string(c.patch).empty()) {
      EXPECT_FALSE(entry.patch) << c.what;
    } else {
      ASSERT_TRUE(entry.patch) << c.what;
      EXPECT_EQ(apitypes::toJson(*entry.patch).dump(), c.patch) << c.what;
    }
  }
}

TEST(PlanPlacement, ScheduleTexts) {
  // The parse result is used unchecked, so the text has to be a valid time.
  auto at = [](const char *text) { return *parseRFC3339(text); };
  Placement want = filePlacement();
  Placement have = serverPlacement();
  // 10:00 at +02:00 is printed in UTC as 08:00Z, and the open end as a question mark. The server
  // placement has no schedule, which reads as standing.
  want.schedule = apitypes::Schedule{at("2025-03-01T10:00:00+02:00"), std::nullopt};
  StackObject entry;
  planPlacement(entry, want, have, {});
  EXPECT_EQ(entry.changes, std::vector<std::string>{"schedule: standing -> 2025-03-01T08:00Z..?"});

  have.schedule = apitypes::Schedule{at("2025-03-01T08:00:00Z"), std::nullopt};
  // The entry is used a second time, so an action left over from the first plan would show up
  // here.
  planPlacement(entry, want, have, {});
  EXPECT_EQ(entry.action, "unchanged") << "the same instant in another zone";
}

TEST(SubsetDiff, ComparesOnlyWhatWantSets) {
  // Empty strings, false, 0 and objects with nothing in them count as not set. So region, flag, n
  // and obj give no line, even where the server has true or 5. Keys found only on the server, such
  // as endpoint and extra, are ignored.
  const Json want = Json::parse(R"({"name":"a","type":"s3","s3":{"bucket":"b","region":"",
      "prefix":"p"},"list":[{"x":1}],"flag":false,"n":0,"obj":{"empty":{}}})");
  const Json have = Json::parse(R"({"name":"a","type":"hf","s3":{"bucket":"b","endpoint":"e"},
      "list":[{"x":1,"y":2}],"flag":true,"n":5,"extra":"server"})");
  // Array elements are compared whole: the extra y makes list differ, while the extra s3.endpoint
  // inside an object does not. Lines are ordered by path, not by their place in want, where type
  // comes before list.
  EXPECT_EQ(subsetDiff(want, have), (std::vector<std::string>{
                                        R"(list: [{"x":1,"y":2}] -> [{"x":1}])",
                                        R"(s3.prefix: (unset) -> "p")",
                                        R"(type: "hf" -> "s3")",
                                    }));
  // Emptiness carries upwards: c is empty, so b and a count as empty too, and their absence on the
  // server is no difference.
  EXPECT_TRUE(subsetDiff(Json::parse(R"({"a":{"b":{"c":""}}})"), Json::object()).empty());
}

TEST(ForEachKind, KindsInOrderObjectsTogetherErrorsSorted) {
  std::vector<StackObject> objects(5);
  const char *kinds[] = {"secret", "placement", "placement", "adapter", "agent"};
  // p2 stands before p1, so the sorted error text below cannot come from input order.
  const char *names[] = {"s", "p2", "p1", "a", "g"};
  for (int i = 0; i < 5; ++i) {
    objects[i].kind = kinds[i];
    objects[i].name = names[i];
  }
  std::mutex guard;
  std::vector<std::string> visited;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  Status done = forEachKind(objects, stackKinds(), [&](StackObject &object) -> Status {
    // running counts the callbacks in progress and overlap keeps the highest count seen. When the
    // exchange fails, seen is loaded afresh, and the loop ends once another thread has stored a
    // value at least as high.
    const int now = ++running;
    int seen = overlap.load();
    while (now > seen && !overlap.compare_exchange_weak(seen, now)) {
    }
    // Keeps the first placement busy while the second starts. Without the pause the two could
    // finish one after the other and overlap would stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --running;
    {
      // Callbacks of one kind run on several threads, and the vector is not made for concurrent
      // writes.
      const std::lock_guard lock(guard);
      visited.push_back(object.kind + "/" + object.name);
    }
    if (object.kind == "placement") return fail("refused " + object.name);
    return {};
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "placement/p1: refused p1\nplacement/p2: refused p2");
  // The secret and both placements ran, even though each placement fails; adapter and agent come
  // later and were not started. The order of the two placements depends on the threads, so only
  // the first entry is checked by name.
  ASSERT_EQ(visited.size(), 3u) << "no kind after a failing one";
  EXPECT_EQ(visited[0], "secret/s");
  EXPECT_EQ(overlap.load(), 2) << "the two placements ran at the same time";
}

TEST(PlanText, RowsAndDryRunSections) {
  StackObject create;
  create.kind = "placement";
  create.name = "qwen";
  create.action = "create";
  create.rendered = Json::parse(R"({"name":"qwen","replicas":2})");
  StackObject update;
  update.kind = "placement";
  update.name = "longer-name";
  update.action = "update";
  update.changes = {"replicas: 1 -> 2", "flavor: a -> b"};
  update.patch = apitypes::PlacementPatch{};
  // The patch sets replicas alone, while the change lines also mention flavor. The dry-run section
  // prints just replicas, which shows that it is built from the patch.
  update.patch->replicas = 2;
  StackObject failed;
  failed.kind = "agent";
  failed.name = "bot";
  failed.action = "create";
  failed.problem = "no capacity (HTTP 409)";
  failed.rendered = Json::parse(R"({"name":"bot","model":"qwen"})");
  // The first column is as wide as the longest kind/name. A row without changes keeps the blanks
  // after its action.
  EXPECT_EQ(planText("demo", {create, update}, false),
            "stack demo\n"
            "  placement/qwen         create  \n"
            "  placement/longer-name  update  replicas: 1 -> 2; flavor: a -> b\n");
  // A dry run adds one section per entry after the table: the patch for an update, the rendered
  // object for a create. An entry with a problem gets its section as well as its ERROR text.
  EXPECT_EQ(planText("demo", {update, failed}, true),
            "stack demo (dry run - nothing changed)\n"
            "  placement/longer-name  update  replicas: 1 -> 2; flavor: a -> b\n"
            "  agent/bot              create  ERROR no capacity (HTTP 409)\n"
            "--- update placement/longer-name\n"
            "replicas: 2\n"
            "--- create agent/bot\n"
            "name: bot\n"
            "model: qwen\n");
}

TEST(PlanProblems, RecreatesAndProblems) {
  std::vector<StackObject> entries(3);
  entries[0] = {.kind = "placement",
                .name = "a",
                .action = "needs-recreate",
                .changes = {"model: x -> y", "servedName: p -> q"},
                .rendered = nullptr,
                .patch = std::nullopt,
                .problem = "",
                .run = nullptr};
  entries[1].kind = "placement";
  entries[1].name = "b";
  entries[1].action = "create";
  entries[1].problem = "bad flavor (HTTP 400)";
  // Neither a recreate nor a problem, so it adds no line to the error, and on its own it gives
  // success.
  entries[2].action = "unchanged";
  // Both reasons to stop are gathered into one error, so a user sees all blocked objects at once.
  Status problems = planProblems(entries);
  ASSERT_FALSE(problems);
  EXPECT_EQ(problems.error().message(),
            "nothing was applied:\n"
            "  placement/a needs a recreate (model: x -> y; servedName: p -> q) - delete it and "
            "apply again\n"
            "  placement/b: bad flavor (HTTP 400)");
  EXPECT_TRUE(planProblems({entries[2]}));
}

TEST(DescribeText, PricesAndTotal) {
  std::vector<StackEntry> entries(3);
  entries[0].kind = "secret";
  entries[0].name = "tok";
  entries[0].phase = "unknown";
  entries[0].message = "no secrets here";
  entries[1].kind = "placement";
  entries[1].name = "qwen";
  entries[1].phase = "Running";
  entries[1].endpoint = "https://gw/v1 model=qwen";
  entries[1].eurPerHour = 2.5;
  entries[2].kind = "placement";
  entries[2].name = "other";
  entries[2].phase = "absent";
  // A missing endpoint or price prints as a dash. The total adds up the known prices, here the
  // single 2.5, shown with two decimals.
  EXPECT_EQ(describeText("demo", entries),
            "stack demo\n"
            "OBJECT           PHASE    ENDPOINT                  EUR/H  MESSAGE\n"
            "secret/tok       unknown  -                         -      no secrets here\n"
            "placement/qwen   Running  https://gw/v1 model=qwen  2.50   \n"
            "placement/other  absent   -                         -      \n"
            "capacity together: 2.50 EUR/h\n");
  // With no price in the list the total line is left out instead of showing zero.
  EXPECT_EQ(describeText("demo", {entries[2]}).find("capacity together"), std::string::npos);
}

} // namespace
} // namespace vantor::cli
