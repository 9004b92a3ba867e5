/*
 * Turns a stack file into one StackObject per named item, compares each with the server, and
 * creates, updates or deletes accordingly. newStackRun loads the file and opens the client; plan
 * or deletePlan reads the server and gives each entry an action, its change lines and, where there
 * is work to do, a run closure; execute later calls those closures. Planning and executing both go
 * through forEachKind, which takes kinds in order and a kind's objects in parallel, so a callback
 * may write only to its own entry. runApply checks planProblems in between, so a needed recreate
 * stops the whole stack before its first change.
 */
#include "cli/stack/stack.h"

#include "apitypes/json_codec.h"
#include "apitypes/yaml_writer.h"
#include "base/tabwriter.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "cli/kit/confirm.h"
#include "cli/kit/output.h"
#include "cli/kit/placement_wait.h"
#include "s3sync/digest.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace vantor::cli {

namespace {

using apitypes::Json;
using apitypes::Placement;
using SortedJson = nlohmann::json; // object keys in sorted order

// Shown for an existing secret because planSecret only asks the store whether the name exists; a
// different value in the file goes unnoticed.
const char *kSecretUnchanged = "exists - values are not compared (delete and apply to change one)";

// The file's item of an entry: every entry comes from the file, whose names validate made unique.
template <class Item>
const Item &findByName(const std::vector<Item> &items, const std::string &name) {
  // The result is dereferenced without a check, so the name must be in the list. The reference
  // points into the caller's vector, which planOnePlacement relies on to work out an index.
  return *std::find_if(items.begin(), items.end(),
                       [&name](const Item &item) { return item.name == name; });
}

// ---- the partial diff ----

bool isZeroJSON(const SortedJson &value) {
  // Zero means what a field left out of the file would hold: null, false, 0, "", an empty array,
  // or an object whose members are all zero. So {"a":0,"b":{}} is zero, but [0] is not, because an
  // array counts by its length alone.
  switch (value.type()) {
  case SortedJson::value_t::null:
    return true;
  case SortedJson::value_t::boolean:
    return !value.get<bool>();
  case SortedJson::value_t::number_integer:
  case SortedJson::value_t::number_unsigned:
  case SortedJson::value_t::number_float:
    return value.get<double>() == 0;
  case SortedJson::value_t::string:
    return value.get_ref<const std::string &>().empty();
  case SortedJson::value_t::array:
    return value.empty();
  case SortedJson::value_t::object:
    return std::all_of(value.begin(), value.end(),
                       [](const SortedJson &v) { return isZeroJSON(v); });
  default:
    return false;
  }
}

// A null pointer means the server's JSON has no such key, which is different from a key holding
// null (printed as null).
std::string jsonText(const SortedJson *value) {
  if (value == nullptr) return "(unset)";
  // The replace handler swaps invalid UTF-8 for a replacement character; the default handler would
  // throw while a diff is being printed.
  return value->dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

// Collects one line per leaf of want that have lacks or holds differently. With want {"a":{"b":2}}
// and have {"a":{"b":3},"c":1} the result is "a.b: 3 -> 2"; c is not reported because only the
// keys of want are visited.
void walkDiff(const std::string &path, const SortedJson &want, const SortedJson *have,
              std::vector<std::string> &lines) {
  // A zero value cannot be told from a field the file left out, so it is never a difference, even
  // when the server holds something else there.
  if (isZeroJSON(want)) return;
  if (want.is_object()) {
    for (const auto &[key, child] : want.items()) {
      // Stays null when the server has no object here or no such key, so that each non-zero leaf
      // below is reported as "(unset) -> value".
      const SortedJson *haveChild = nullptr;
      if (have != nullptr && have->is_object()) {
        const auto found = have->find(key);
        if (found != have->end()) haveChild = &*found;
      }
      walkDiff(path.empty() ? key : path + "." + key, child, haveChild, lines);
    }
    return;
  }
  // Arrays arrive here whole: one changed element prints the complete old and new arrays, and
  // element order counts.
  if (have != nullptr && want == *have) return;
  lines.push_back(fmt::format("{}: {} -> {}", path, jsonText(have), jsonText(&want)));
}

// ---- placements ----

std::string show(const std::string &value) {
  return value.empty() ? "(unset)" : value;
}
std::string show(const std::vector<std::string> &values) {
  return "[" + text::join(values, " ") + "]";
}

// The parameters are copies, so sorting leaves the callers' lists in their own order. Duplicates
// count: [a, a] and [a] differ.
bool sameSet(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

bool sameInstant(const std::optional<Timestamp> &a, const std::optional<Timestamp> &b) {
  // Two missing times are equal; one missing and one set are not.
  if (!a || !b) return !a && !b;
  return a->time == b->time;
}

bool sameSchedule(const apitypes::Schedule &file, const std::optional<apitypes::Schedule> &server) {
  // A server without a schedule matches a file schedule that has neither a start nor an end, so an
  // empty schedule block causes no update.
  if (!server) return !file.startTime && !file.endTime;
  return sameInstant(file.startTime, server->startTime) &&
         sameInstant(file.endTime, server->endTime);
}

std::string minuteUTC(const Timestamp &t) {
  // The first 16 characters of an RFC 3339 time are YYYY-MM-DDTHH:MM. Cutting there drops the
  // seconds and the zone, so the Z is put back. This is for display only; sameInstant compares the
  // full time.
  return formatRFC3339(inUTC(t.time)).substr(0, 16) + "Z";
}

std::string scheduleText(const std::optional<apitypes::Schedule> &schedule) {
  // A placement without a start is shown as standing; one with a start but no end is shown as the
  // start followed by "..?".
  if (!schedule || !schedule->startTime) return "standing";
  return minuteUTC(*schedule->startTime) + ".." +
         (schedule->endTime ? minuteUTC(*schedule->endTime) : "?");
}

std::string labelText(const std::map<std::string, std::string> &labels) {
  std::vector<std::string> entries;
  for (const auto &[key, value] : labels)
    entries.push_back(key + "=" + value);
  return "{" + text::join(entries, ",") + "}";
}

// Lists names without values, so when only a value changed, both sides of the change line read the
// same.
std::string envText(const std::vector<apitypes::EnvVar> &env) {
  std::vector<std::string> names;
  for (const auto &variable : env)
    names.push_back(variable.name);
  return show(names);
}

// Compares in order, name and value together, so the same variables in another order count as a
// change. The four-iterator form of std::equal also returns false when the lengths differ.
bool sameEnv(const std::vector<apitypes::EnvVar> &a, const std::vector<apitypes::EnvVar> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
    return x.name == y.name && x.value == y.value;
  });
}

// The mutable fields that differ: change lines in a fixed order, and the patch that sets them.
struct MutableDiff {
  // The lines and the patch are filled side by side: each difference that is found adds one line
  // for the reader and sets the matching patch field for the server. A field set without its line
  // would not turn the entry into an update, since planPlacement decides by the lines.
  std::vector<std::string> lines;
  apitypes::PlacementPatch patch;
  // Kept apart from patch until the diff is complete; planPlacement attaches it only when
  // servingSet is true, so a patch without serving changes carries no serving part.
  apitypes::ServingPatch serving;
  bool servingSet = false;

  void add(std::string line) { lines.push_back(std::move(line)); }
};

// Fields the file leaves empty or zero are skipped, so the server's value stays. Labels are the
// exception: they are compared as a whole map.
void diffTopLevel(const Placement &want, const Placement &have, MutableDiff &diff) {
  if (!want.flavor.empty() && want.flavor != have.flavor) {
    diff.patch.flavor = want.flavor;
    diff.add(fmt::format("flavor: {} -> {}", show(have.flavor), show(want.flavor)));
  }
  // A server count of 0 is read as one replica, so a file that says 1 produces no change; a file
  // that says 3 gives "replicas: 1 -> 3".
  const std::int32_t haveReplicas = std::max(have.replicas, 1);
  if (want.replicas != 0 && want.replicas != haveReplicas) {
    diff.patch.replicas = want.replicas;
    diff.add(fmt::format("replicas: {} -> {}", haveReplicas, want.replicas));
  }
  if (!want.teams.empty() && !sameSet(want.teams, have.teams)) {
    diff.patch.teams = want.teams;
    diff.add(fmt::format("teams: {} -> {}", show(have.teams), show(want.teams)));
  }
  // An empty visibility from the server stands for tenant, so writing tenant in the file is not a
  // change.
  const std::string haveVisibility = have.visibility.empty() ? "tenant" : have.visibility;
  if (!want.visibility.empty() && want.visibility != haveVisibility) {
    diff.patch.visibility = want.visibility;
    diff.add(fmt::format("visibility: {} -> {}", haveVisibility, want.visibility));
  }
  if (want.startupDeadlineSeconds != 0 &&
      want.startupDeadlineSeconds != have.startupDeadlineSeconds) {
    diff.patch.startupDeadlineSeconds = want.startupDeadlineSeconds;
    diff.add(fmt::format("startupDeadlineSeconds: {} -> {}", have.startupDeadlineSeconds,
                         want.startupDeadlineSeconds));
  }
  if (want.schedule && !sameSchedule(*want.schedule, have.schedule)) {
    diff.patch.schedule = apitypes::Schedule{want.schedule->startTime, want.schedule->endTime};
    diff.add(fmt::format("schedule: {} -> {}", scheduleText(have.schedule),
                         scheduleText(want.schedule)));
  }
  // The comparison goes both ways: a label that exists only on the server is a difference too, and
  // the patch then carries exactly the wanted map. planOnePlacement has already put the stack
  // label into want, so it is part of this map.
  if (want.labels != have.labels) {
    diff.patch.labels = want.labels;
    diff.add(fmt::format("labels: {} -> {}", labelText(have.labels), labelText(want.labels)));
  }
}

void diffServing(const apitypes::Serving &want, const apitypes::Serving &have,
                 const ServingListKeys &given, MutableDiff &diff) {
  // The server resolves a tag to its digest once and keeps the tag beside it: naming that tag
  // again is the same image, not a change.
  if (!want.image.empty() && want.image != have.image && want.image != have.imageTag) {
    diff.serving.image = want.image;
    diff.servingSet = true;
    diff.add(fmt::format("serving.image: {} -> {}", show(have.image), show(want.image)));
  }
  // Compares one list in order. isGiven tells an empty list written in the file from a key that is
  // absent: with args: [] and the server holding [--x], the member is set to an empty list and the
  // line reads "[--x] -> []"; without the key nothing happens.
  const auto diffList = [&](const char *key, bool isGiven, const std::vector<std::string> &w,
                            const std::vector<std::string> &h,
                            std::optional<std::vector<std::string>> &member) {
    if (!isGiven || w == h) return;
    member = w;
    diff.servingSet = true;
    diff.add(fmt::format("serving.{}: {} -> {}", key, show(h), show(w)));
  };
  diffList("command", given.command, want.command, have.command, diff.serving.command);
  diffList("args", given.args, want.args, have.args, diff.serving.args);
  if (given.env && !sameEnv(want.env, have.env)) {
    diff.serving.env = want.env;
    diff.servingSet = true;
    diff.add(fmt::format("serving.env: {} -> {}", envText(have.env), envText(want.env)));
  }
}

// The file's placement without the fields an update can change.
Placement fixedFields(Placement placement) {
  // Clearing works as a filter because walkDiff skips zero values: what is emptied here can never
  // be reported as needing a recreate. A field that becomes updatable has to be cleared here as
  // well as compared in diffTopLevel or diffServing, or its change would still block the apply.
  placement.flavor.clear();
  placement.replicas = 0;
  placement.teams.clear();
  placement.visibility.clear();
  placement.startupDeadlineSeconds = 0;
  placement.schedule.reset();
  placement.labels.clear();
  // These three are not looked at by diffTopLevel either, so a difference in them produces no
  // change line.
  placement.waitForCapacity = false;
  placement.gpuClass.clear();
  placement.units = 0;
  if (placement.serving) {
    placement.serving->image.clear();
    placement.serving->command.clear();
    placement.serving->args.clear();
    placement.serving->env.clear();
  }
  return placement;
}

void decideFixed(StackObject &entry, const Json &want, const Json &have) {
  // Only what the file sets is compared, so fields the server adds on its own do not ask for a
  // recreate.
  entry.changes = subsetDiff(want, have);
  entry.action = entry.changes.empty() ? "unchanged" : "needs-recreate";
}

// Credentials, model stores, adapters and agents: created when missing, never changed in place.
template <class Record, class Read, class Create>
Status planFixedKind(StackObject &entry, const Record &record, const Json &compared, Read read,
                     Create create) {
  // A missing object arrives as an empty optional; a read that failed for another reason returns
  // here and becomes an error of the plan, not a create.
  VANTOR_TRY_ASSIGN(const std::optional<Record> have, readIfExists(read()));
  if (!have) {
    entry.action = "create";
    // The closure runs later, in execute, so it copies the record and the create function. The
    // read callable may capture by reference because it has already been called by then.
    entry.run = [record, create](const Context &callCtx) -> Status {
      VANTOR_TRY(create(callCtx, record));
      return {};
    };
    return {};
  }
  // The comparison uses compared, not record, so a caller can leave out fields that must not count
  // as differences, as planCredential does.
  decideFixed(entry, compared, apitypes::toJson(*have));
  return {};
}

// The stack's label first, then every label of the file.
Placement withStackLabel(Placement placement, const std::string &stackName) {
  // A label named stack in the file replaces the default, because the file's labels are written
  // over it. For stack "demo" and a file label tier=web the result is {stack=demo,tier=web}.
  std::map<std::string, std::string> labels{{"stack", stackName}};
  for (const auto &[key, value] : placement.labels)
    labels[key] = value;
  placement.labels = std::move(labels);
  return placement;
}

// A placement without the label gives an empty string, which checkOneForDelete treats like any
// other label that is not this stack's name.
std::string placementStackLabel(const Placement &placement) {
  const auto found = placement.labels.find("stack");
  return found == placement.labels.end() ? "" : found->second;
}

// A command-wide --idempotency-key would make every create of a stack after the first look like
// a repeat of it (and be answered with the first one's reply). Each object gets its own key,
// derived from the given one, so a repeated run still repeats object by object.
Context objectContext(const Context &ctx, const StackObject &entry) {
  const std::string key = client::idempotencyKeyFrom(ctx);
  if (key.empty()) return ctx;
  // Depends only on the given key, the kind and the name, so the same object gets the same key on
  // every run. The kind is included because objects of different kinds may share a name. The first
  // 32 of the 64 hex digits are kept.
  const std::string derived = s3sync::sha256Hex(key + "\n" + entry.kind + "/" + entry.name);
  return client::withIdempotencyKey(ctx, derived.substr(0, 32));
}

std::size_t kindPosition(const std::vector<std::string> &kinds, const std::string &kind) {
  // A kind that is not in the list gives the list's length and therefore sorts last.
  return static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
}

} // namespace

// The order in which objects are created: what others refer to comes first, such as secrets before
// the placements that name them. A new kind also needs its place in StackRun::objects, planOne,
// existsForDelete and deleteOperation; the last three treat an unknown kind as an agent.
const std::vector<std::string> &stackKinds() {
  static const std::vector<std::string> kinds{"secret",    "credential", "modelStore",
                                              "placement", "adapter",    "agent"};
  return kinds;
}

const std::vector<std::string> &stackKindsReversed() {
  // Derived from stackKinds so the two orders cannot drift apart. Both calls return the same
  // static vector, which makes the iterators a valid pair.
  static const std::vector<std::string> kinds(stackKinds().rbegin(), stackKinds().rend());
  return kinds;
}

// Starts one thread per object of a kind and waits for all of them before the next kind. The
// operation is called from several threads at once and must cope with that. After a failure the
// other objects of the same kind still finish, but later kinds are not started.
Status forEachKind(std::vector<StackObject> &objects, const std::vector<std::string> &kinds,
                   const std::function<Status(StackObject &)> &operation) {
  std::mutex guard;
  std::vector<Error> errors;
  for (const std::string &kind : kinds) {
    {
      // Declared inside the inner block so that the jthread destructors join at its end. The tasks
      // hold references to guard, errors and the objects, all of which outlive the block.
      std::vector<std::jthread> tasks;
      for (StackObject &object : objects) {
        if (object.kind != kind) continue;
        // Capturing object by reference binds to the vector's element, not to the loop variable.
        // The vector must not grow or be reordered while tasks run.
        tasks.emplace_back([&operation, &object, &guard, &errors] {
          Status done = operation(object);
          if (done) return;
          // Only the shared error list needs the lock; each task has its object to itself.
          const std::lock_guard lock(guard);
          errors.push_back(Error::wrap(
              fmt::format("{}/{}: {}", object.kind, object.name, done.error()), done.error()));
        });
      }
    } // every task of the kind has finished here
    if (!errors.empty()) break;
  }
  if (errors.empty()) return {};
  // Threads finish in no fixed order, so sorting by message makes the same failures read the same
  // way on every run.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const Error &a, const Error &b) { return a.message() < b.message(); });
  // A single error keeps its cause (an API error's request ID is still shown).
  if (errors.size() == 1) return fail(errors.front());
  std::vector<std::string> messages;
  for (const Error &error : errors)
    messages.push_back(error.message());
  return fail(text::join(messages, "\n"));
}

// Lists the fields set in want that differ in have, as sorted "path: old -> new" lines. An empty
// result means that the server already holds everything the file sets.
std::vector<std::string> subsetDiff(const Json &want, const Json &have) {
  const auto sorted = [](const Json &value) {
    // Going through text turns both trees into SortedJson, so that objects inside arrays compare
    // equal whatever order their keys were written in.
    return SortedJson::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  const SortedJson wantTree = sorted(want);
  const SortedJson haveTree = sorted(have);
  std::vector<std::string> lines;
  walkDiff("", wantTree, &haveTree, lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Chooses between needs-recreate, update and unchanged. A fixed difference wins: if the model and
// the replicas both changed, only the model is listed and no patch is kept, because an update
// could not bring the placement to what the file says.
void planPlacement(StackObject &entry, const Placement &want, const Placement &have,
                   const ServingListKeys &given) {
  MutableDiff diff;
  diffTopLevel(want, have, diff);
  // A file without a serving block leaves the server's serving settings alone. If only the server
  // lacks one, an empty Serving stands in, so every serving field the file gives shows as a
  // change.
  if (want.serving)
    diffServing(*want.serving, have.serving.value_or(apitypes::Serving{}), given, diff);
  if (diff.servingSet) diff.patch.serving = diff.serving;

  std::vector<std::string> fixed =
      subsetDiff(apitypes::toJson(fixedFields(want)), apitypes::toJson(have));
  entry.patch.reset();
  if (!fixed.empty()) {
    entry.action = "needs-recreate";
    entry.changes = std::move(fixed);
  } else if (!diff.lines.empty()) {
    entry.action = "update";
    entry.changes = std::move(diff.lines);
    entry.patch = std::move(diff.patch);
  } else {
    entry.action = "unchanged";
    entry.changes.clear();
  }
}

// Gathers every blocking entry into one error, so the user sees all of them in a single run. The
// problem texts come from the server's dry-run check, which planOnePlacement makes only in a dry
// run.
Status planProblems(const std::vector<StackObject> &entries) {
  std::vector<std::string> lines;
  for (const StackObject &entry : entries) {
    if (entry.action == "needs-recreate") {
      lines.push_back(fmt::format("{}/{} needs a recreate ({}) - delete it and apply again",
                                  entry.kind, entry.name, text::join(entry.changes, "; ")));
    } else if (!entry.problem.empty()) {
      lines.push_back(fmt::format("{}/{}: {}", entry.kind, entry.name, entry.problem));
    }
  }
  if (lines.empty()) return {};
  return failf("nothing was applied:\n  {}", text::join(lines, "\n  "));
}

std::string planText(const std::string &stackName, const std::vector<StackObject> &entries,
                     bool dryRun) {
  std::string out = "stack " + stackName + (dryRun ? " (dry run - nothing changed)" : "") + "\n";
  TabWriter table(0, 4, 2, ' ');
  for (const StackObject &entry : entries) {
    // A problem takes the place of the change lines in the detail column.
    const std::string detail =
        entry.problem.empty() ? text::join(entry.changes, "; ") : "ERROR " + entry.problem;
    table.write(fmt::format("  {}/{}\t{}\t{}\n", entry.kind, entry.name, entry.action, detail));
  }
  out += table.flush();
  if (!dryRun) return out;
  for (const StackObject &entry : entries) {
    std::optional<Json> sent;
    // Only creates and updates send a body. For a create this is the rendered form, in which
    // secret values are already masked; for an update it is the patch alone, not the whole
    // placement.
    if (entry.action == "create") sent = entry.rendered;
    if (entry.action == "update" && entry.patch) sent = apitypes::toJson(*entry.patch);
    if (!sent) continue;
    try {
      out += fmt::format("--- {} {}/{}\n{}", entry.action, entry.kind, entry.name,
                         apitypes::writeYAML(*sent));
    } catch (const std::exception &) {
      // A value that has no YAML form is left out of the listing.
    }
  }
  return out;
}

// ---- StackRun ----

std::vector<StackObject> StackRun::objects() const {
  // Entries come out in the order of stackKinds and, within a kind, in file order. Only kind and
  // name are filled in here; planning adds the rest.
  std::vector<StackObject> objects;
  const auto add = [&objects](const char *kind, const auto &items) {
    for (const auto &item : items) {
      StackObject object;
      object.kind = kind;
      object.name = item.name;
      objects.push_back(std::move(object));
    }
  };
  add("secret", st.secrets);
  add("credential", st.credentials);
  add("modelStore", st.modelStores);
  add("placement", st.placements);
  add("adapter", st.adapters);
  add("agent", st.agents);
  return objects;
}

namespace {

Status planSecret(const StackRun &run, const Context &ctx, StackObject &entry) {
  const StackSecret &secret = findByName(run.st.secrets, entry.name);
  // Without a key of its own, the secret stores its value under the variable's name: fromEnv
  // HF_TOKEN gives the entry HF_TOKEN.
  const std::string key = secret.key.empty() ? secret.fromEnv : secret.key;
  // The rendered form is what planText and structured output can show, so it names the source
  // variable instead of the value.
  entry.rendered = Json{
      {"name", secret.name}, {"key", key}, {"value", "(from " + secret.fromEnv + ", not shown)"}};
  VANTOR_TRY_ASSIGN(const bool exists, run.secrets->exists(ctx, secret.name));
  if (exists) {
    entry.action = "unchanged";
    entry.changes = {kSecretUnchanged};
    return {};
  }
  entry.action = "create";
  // The value is looked up while planning and travels inside the closure; execute does not read
  // the environment again.
  const std::map<std::string, std::string> data{{key, run.lookup(secret.fromEnv).value_or("")}};
  entry.run = [store = run.secrets, name = secret.name, data](const Context &callCtx) {
    return store->put(callCtx, name, data);
  };
  return {};
}

Status planCredential(const StackRun &run, const Context &ctx, StackObject &entry) {
  const apitypes::StorageCredential &credential = findByName(run.st.credentials, entry.name);
  // Three versions serve three purposes: masked is for display, compared is for the diff, and the
  // untouched credential is what gets created. Mixing them up would print a secret or store the
  // placeholder text.
  apitypes::StorageCredential masked = credential;
  apitypes::StorageCredential compared = credential;
  if (!masked.token.empty()) masked.token = "(set, not shown)";
  if (!masked.secretAccessKey.empty()) masked.secretAccessKey = "(set, not shown)";
  // Emptied fields are skipped by the diff, so a new token in the file does not by itself mark the
  // credential as changed.
  compared.token.clear();
  compared.secretAccessKey.clear();
  entry.rendered = apitypes::toJson(masked);
  return planFixedKind(
      entry, credential, apitypes::toJson(compared),
      [&] { return run.c->GetCredential(ctx, credential.name); },
      [c = run.c](const Context &callCtx, const apitypes::StorageCredential &record) {
        return c->CreateCredential(callCtx, record);
      });
}

Status planModelStore(const StackRun &run, const Context &ctx, StackObject &entry) {
  const apitypes::ModelStore &store = findByName(run.st.modelStores, entry.name);
  entry.rendered = apitypes::toJson(store);
  return planFixedKind(
      entry, store, entry.rendered, [&] { return run.c->GetModelStore(ctx, store.name); },
      [c = run.c](const Context &callCtx, const apitypes::ModelStore &record) {
        return c->CreateModelStore(callCtx, record);
      });
}

Status planAdapter(const StackRun &run, const Context &ctx, StackObject &entry) {
  const apitypes::Adapter &adapter = findByName(run.st.adapters, entry.name);
  entry.rendered = apitypes::toJson(adapter);
  return planFixedKind(
      entry, adapter, entry.rendered, [&] { return run.c->GetAdapter(ctx, adapter.name); },
      [c = run.c](const Context &callCtx, const apitypes::Adapter &record) {
        return c->CreateAdapter(callCtx, record);
      });
}

Status planAgent(const StackRun &run, const Context &ctx, StackObject &entry) {
  const apitypes::Agent &agent = findByName(run.st.agents, entry.name);
  entry.rendered = apitypes::toJson(agent);
  return planFixedKind(
      entry, agent, entry.rendered, [&] { return run.c->GetAgent(ctx, agent.name); },
      [c = run.c](const Context &callCtx, const apitypes::Agent &record) {
        return c->CreateAgent(callCtx, record);
      });
}

Status planOnePlacement(const StackRun &run, const Context &ctx, StackObject &entry, bool dryRun) {
  const auto &placements = run.st.placements;
  const Placement &file = findByName(placements, entry.name);
  // servingKeys runs parallel to placements, so the element's position is needed. Subtracting the
  // pointers is valid because findByName returns a reference into this same vector.
  const auto index = static_cast<std::size_t>(&file - placements.data());
  const ServingListKeys given =
      index < run.servingKeys.size() ? run.servingKeys[index] : ServingListKeys{};
  // The label is added before comparing, so a placement that lacks it on the server gets it
  // through an update.
  const Placement want = withStackLabel(file, run.st.name);
  VANTOR_TRY_ASSIGN(const std::optional<Placement> have,
                    readIfExists(run.c->GetPlacement(ctx, want.name)));
  if (have) {
    planPlacement(entry, want, *have, given);
    if (entry.action == "update") {
      entry.run = [c = run.c, name = want.name,
                   patch = *entry.patch](const Context &callCtx) -> Status {
        VANTOR_TRY(c->UpdatePlacement(callCtx, name, patch));
        return {};
      };
    }
    return {};
  }
  entry.action = "create";
  entry.rendered = apitypes::toJson(want);
  entry.run = [c = run.c, want](const Context &callCtx) -> Status {
    VANTOR_TRY(c->CreatePlacement(callCtx, want));
    return {};
  };
  if (dryRun) {
    // A rejection is stored on the entry instead of returned, so the remaining objects are still
    // planned and the table can show every problem. Only placements that do not exist yet are
    // checked this way.
    if (auto checked = run.c->DryRunPlacement(objectContext(ctx, entry), want); !checked)
      entry.problem = checked.error().message();
  }
  return {};
}

Status planOne(const StackRun &run, const Context &ctx, StackObject &entry, bool dryRun) {
  if (entry.kind == "secret") return planSecret(run, ctx, entry);
  if (entry.kind == "credential") return planCredential(run, ctx, entry);
  if (entry.kind == "modelStore") return planModelStore(run, ctx, entry);
  if (entry.kind == "placement") return planOnePlacement(run, ctx, entry, dryRun);
  if (entry.kind == "adapter") return planAdapter(run, ctx, entry);
  return planAgent(run, ctx, entry);
}

// Whether the object exists (for delete), or the read's error.
Result<bool> existsForDelete(const StackRun &run, const Context &ctx, StackObject &entry) {
  // Takes a finished read and turns it into yes or no; an error other than a missing object is
  // passed on. Placements do not belong here, because checkOneForDelete reads them itself to see
  // their label.
  const auto found = [](auto read) -> Result<bool> {
    VANTOR_TRY_ASSIGN(const auto record, readIfExists(std::move(read)));
    return record.has_value();
  };
  if (entry.kind == "secret") return run.secrets->exists(ctx, entry.name);
  if (entry.kind == "credential") return found(run.c->GetCredential(ctx, entry.name));
  if (entry.kind == "modelStore") return found(run.c->GetModelStore(ctx, entry.name));
  if (entry.kind == "adapter") return found(run.c->GetAdapter(ctx, entry.name));
  return found(run.c->GetAgent(ctx, entry.name));
}

std::function<Status(const Context &)> deleteOperation(const StackRun &run, const std::string &kind,
                                                       const std::string &name) {
  // The closures copy the client pointer, the store and the name, so they do not depend on the
  // StackRun when execute calls them.
  const client::ClientPtr c = run.c;
  if (kind == "secret")
    return [store = run.secrets, name](const Context &callCtx) {
      return store->remove(callCtx, name);
    };
  if (kind == "credential")
    return [c, name](const Context &callCtx) { return c->DeleteCredential(callCtx, name); };
  if (kind == "modelStore")
    return [c, name](const Context &callCtx) { return c->DeleteModelStore(callCtx, name); };
  if (kind == "placement")
    return [c, name](const Context &callCtx) { return c->DeletePlacement(callCtx, name); };
  if (kind == "adapter")
    return [c, name](const Context &callCtx) { return c->DeleteAdapter(callCtx, name); };
  return [c, name](const Context &callCtx) { return c->DeleteAgent(callCtx, name); };
}

Status checkOneForDelete(const StackRun &run, const Context &ctx, StackObject &entry) {
  bool exists = false;
  if (entry.kind == "placement") {
    VANTOR_TRY_ASSIGN(const std::optional<Placement> have,
                      readIfExists(run.c->GetPlacement(ctx, entry.name)));
    exists = have.has_value();
    const std::string label = have ? placementStackLabel(*have) : "";
    // An existing placement is deleted only if its stack label equals this stack's name. For any
    // other label, or none, the entry gets no run closure, so execute passes over it. Other kinds
    // have no such check and are deleted by name alone.
    if (have && label != run.st.name) {
      entry.action = "not-in-stack";
      entry.changes = {fmt::format("label stack={}, not {} - left alone", text::quote(label),
                                   text::quote(run.st.name))};
      return {};
    }
  } else {
    VANTOR_TRY_ASSIGN(exists, existsForDelete(run, ctx, entry));
  }
  if (!exists) {
    entry.action = "absent";
    return {};
  }
  entry.action = "delete";
  entry.run = deleteOperation(run, entry.kind, entry.name);
  return {};
}

} // namespace

Result<std::vector<StackObject>> StackRun::plan(const Context &ctx, bool dryRun) const {
  std::vector<StackObject> entries = objects();
  VANTOR_TRY(forEachKind(entries, stackKinds(),
                         [&](StackObject &entry) { return planOne(*this, ctx, entry, dryRun); }));
  return entries;
}

Result<std::vector<StackObject>> StackRun::deletePlan(const Context &ctx) const {
  std::vector<StackObject> entries = objects();
  VANTOR_TRY(forEachKind(entries, stackKindsReversed(),
                         [&](StackObject &entry) { return checkOneForDelete(*this, ctx, entry); }));
  // Affects only the listing, since execute picks entries by kind whatever their position. The
  // stable sort keeps file order within a kind, and it runs after forEachKind has joined its
  // threads, which hold references to the elements.
  std::stable_sort(entries.begin(), entries.end(), [](const StackObject &a, const StackObject &b) {
    return kindPosition(stackKindsReversed(), a.kind) < kindPosition(stackKindsReversed(), b.kind);
  });
  return entries;
}

Result<StackRun> newStackRun(const RootOptions &options, const std::string &path,
                             const std::string &envFile, StackUse use) {
  if (path.empty()) return fail("-f STACK.yaml is required");
  // The file is loaded before the client is opened, so a mistake in it is reported first. StackUse
  // is passed on because a delete needs fewer variables to have values than an apply.
  VANTOR_TRY_ASSIGN(LoadedStack loaded, loadStack(path, envFile, use));
  StackRun run;
  run.st = std::move(loaded.file);
  run.lookup = std::move(loaded.lookup);
  run.servingKeys = std::move(loaded.servingKeys);
  VANTOR_TRY_ASSIGN(run.c, options.client());
  // Has to follow the assignment of run.c, since the secret store is built on that client.
  run.secrets = secretStoreFactory()(run.c);
  return run;
}

Status execute(const Context &ctx, std::vector<StackObject> &entries, bool deleting) {
  return forEachKind(entries, deleting ? stackKindsReversed() : stackKinds(),
                     [&ctx, deleting](StackObject &entry) -> Status {
                       // Unchanged, absent and not-in-stack entries have no closure and count as
                       // done.
                       if (!entry.run) return {};
                       Status done = entry.run(objectContext(ctx, entry));
                       if (done) return {};
                       // The object disappeared between the plan and this call. The goal of the
                       // delete is reached, so it is reported as absent and does not stop the
                       // kinds that follow.
                       if (deleting && client::statusCode(done.error()) == 404) {
                         entry.action = "absent";
                         return {};
                       }
                       // Recorded on the entry for the table as well as returned, so that
                       // forEachKind collects it and stops after this kind.
                       entry.problem = done.error().message();
                       return done;
                     });
}

namespace {

// Repeats rules that live in code: the kind order of stackKinds and the updatable fields of
// diffTopLevel and diffServing. A change there needs a change here.
const char *kApplyLong = R"(Applies a stack file: several orders in one file, like a compose.yaml.

  secrets:
    - name: hf-token
      fromEnv: HF_TOKEN
  placements:
    - name: qwen
      model: Qwen/Qwen3-8B
      flavor: r9700-1
      serving:
        image: ${VLLM_IMAGE}   # replaced client-side from the environment or .env
        secretRefs: [hf-token]
        endpoint: {port: 8000}
  adapters: [...]
  agents: [...]

Kinds go in a fixed order - secrets, credentials, modelStores,
placements, adapters, agents - and in parallel within a kind; there is
no depends_on. Placements of one stack reach each other by service DNS
in the workspace (http://<placement>:<port>); a frontend should retry
until its model answers.

${VAR}, ${VAR:-default} and ${VAR-default} are replaced by the client
before anything is sent: environment first, then the .env next to the
file (--env-file to choose another). A variable without a value is an error
naming it and its line - never an empty string. They are not the
server-side VANTOR_* variables of a running placement.

apply manages exactly the fields the file sets. A second apply without
changes leaves everything unchanged; a changed mutable field (serving
image/args/command/env, replicas, flavor, teams, visibility, schedule,
startup deadline, labels) is updated in place; a changed fixed field
(model, servedName, serving port/secrets/mounts, an adapter's source, ...)
is reported as needs-recreate and nothing is applied - delete that object
and apply again. Every placement carries the label
stack=<name> (name: in the file, default the file name).

--dry-run validates new objects server-side and prints per object
create/update/unchanged with what would be sent.

--wait then stays until every placement of the stack is Ready (or
Live), looking every 5s; it fails at the first placement that fails,
and after --timeout (default 15m) naming the last phase of each one
still starting. Ctrl-C stops waiting; what was applied stays.)";

const char *kDeleteLong = R"(Deletes the objects a stack file names, in reverse kind order: agents,
adapters, placements, model stores, credentials, secrets last. An object
that is already gone is reported as absent. A placement that exists but
does not carry the label stack=<name> of this file is left alone
(not-in-stack) - the file names it, but someone else ordered it.

Deleting needs only what names the objects: a variable that only other
fields use (an image tag, a secret's value) may be unset; one that a
name or the stack name depends on is still required.)";

struct StackFlags : StackFileFlags {
  bool dryRun = false;
  bool yes = false;
  WaitFlags wait; // apply only
};

Status printEntries(const RootOptions &options, std::ostream &out, const std::string &stackName,
                    const std::vector<StackObject> &entries, bool dryRun) {
  // When a structured format was chosen, the entries are written in that form and the text table
  // is skipped.
  VANTOR_TRY_ASSIGN(const bool printed, printStructured(options.output, out, entries));
  if (printed) return {};
  return writeText(out, planText(stackName, entries, dryRun));
}

Status runApply(const RootOptions &options, const StackFlags &flags, cmdline::CommandRun &cmd) {
  // An unknown --output fails before anything is changed rather than after.
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY(flags.wait.check(cmd.command));
  VANTOR_TRY_ASSIGN(const StackRun run, newStackRun(options, flags.file, flags.envFile));
  const Context ctx = cmdContext(cmd);
  VANTOR_TRY_ASSIGN(std::vector<StackObject> entries, run.plan(ctx, flags.dryRun));
  Status problems = planProblems(entries);
  // Both cases end before execute: a dry run by intent, a blocked plan because nothing may be
  // applied in part. The table is printed first, then the problems become the result, so a dry run
  // that found problems also fails.
  if (flags.dryRun || !problems) {
    VANTOR_TRY(printEntries(options, cmd.out, run.st.name, entries, flags.dryRun));
    return problems;
  }
  Status executed = execute(ctx, entries, /*deleting=*/false);
  // Printed even when execute failed, so the table shows which objects have an error; the failure
  // itself is returned just after.
  VANTOR_TRY(printEntries(options, cmd.out, run.st.name, entries, false));
  if (!executed) return executed;
  std::vector<std::string> placements;
  for (const StackObject &entry : entries) {
    // Every placement of the file is waited for, including unchanged ones, which may still be
    // starting from an earlier run.
    if (entry.kind == "placement") placements.push_back(entry.name);
  }
  return waitAfterOrder(options, cmd, flags.wait, *run.c, placements);
}

Status runDelete(const RootOptions &options, const StackFlags &flags, cmdline::CommandRun &cmd) {
  VANTOR_TRY(checkOutputFormat(options.output));
  VANTOR_TRY_ASSIGN(const StackRun run,
                    newStackRun(options, flags.file, flags.envFile, StackUse::Delete));
  const Context ctx = cmdContext(cmd);
  if (!flags.dryRun) {
    // Asked before deletePlan reads any object from the server. The stack has to be loaded first,
    // because the question quotes its name.
    VANTOR_TRY(confirmTeardown(flags.yes,
                               fmt::format("deleting stack {} tears down every object of {}",
                                           text::quote(run.st.name), flags.file),
                               ctx));
  }
  VANTOR_TRY_ASSIGN(std::vector<StackObject> entries, run.deletePlan(ctx));
  // Keeps its initial value in a dry run, where execute is skipped and only the plan is printed.
  Status executed;
  if (!flags.dryRun) executed = execute(ctx, entries, /*deleting=*/true);
  VANTOR_TRY(printEntries(options, cmd.out, run.st.name, entries, flags.dryRun));
  return executed;
}

} // namespace

void addStackFileFlags(cmdline::Command &command, StackFileFlags &flags) {
  command.flags().addString(&flags.file, "file", "f", "", "stack file (YAML)").required = true;
  command.flags().addString(&flags.envFile, "env-file", "", "",
                            "variables file (default: .env next to the stack file)");
}

std::unique_ptr<cmdline::Command> newApplyCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "apply -f STACK.yaml";
  command->shortHelp = "Create or update every object of a stack file";
  command->longHelp = kApplyLong;
  command->validateArgs = cmdline::args::none();
  // The registered flags write through pointers into this object, and the run closure reads it
  // after this function has returned. The closure's shared pointer keeps it alive; options is held
  // by reference and must outlive the command.
  auto flags = std::make_shared<StackFlags>();
  addStackFileFlags(*command, *flags);
  command->flags().addBool(&flags->dryRun, "dry-run", "", false,
                           "show the plan and validate server-side, change nothing");
  flags->wait.addTo(*command);
  command->run = [&options, flags](cmdline::CommandRun &cmd) {
    return runApply(options, *flags, cmd);
  };
  return command;
}

std::unique_ptr<cmdline::Command> newDeleteCommand(RootOptions &options) {
  auto command = std::make_unique<cmdline::Command>();
  command->use = "delete -f STACK.yaml";
  command->shortHelp = "Delete every object of a stack file, in reverse order";
  command->longHelp = kDeleteLong;
  command->validateArgs = cmdline::args::none();
  auto flags = std::make_shared<StackFlags>();
  addStackFileFlags(*command, *flags);
  command->flags().addBool(&flags->dryRun, "dry-run", "", false,
                           "show what would be deleted, delete nothing");
  // Passed to confirmTeardown by runDelete; a dry run never reaches that question.
  command->flags().addBool(&flags->yes, "yes", "", false, "confirm the teardown");
  command->run = [&options, flags](cmdline::CommandRun &cmd) {
    return runDelete(options, *flags, cmd);
  };
  return command;
}

} // namespace vantor::cli
