/*
 * Offers the names of existing objects while a command line is being completed. Two tables tie
 * command paths and flag names to a Fetch, a function that lists one kind of object through the
 * API client. addLiveCompletion() hangs closures built from these tables on the command tree; the
 * listing waits until a completer is called, when fetchNames() makes a client, runs the Fetch
 * under a time bound and turns a failure into an empty list. The --context flag differs: its names
 * come from the local configuration.
 */
#include "cli/live_completion.h"

#include "apitypes/adapter.h"
#include "apitypes/agent.h"
#include "apitypes/capacity.h"
#include "apitypes/domain.h"
#include "apitypes/example.h"
#include "apitypes/model_store.h"
#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "apitypes/storage_credential.h"
#include "apitypes/training.h"
#include "apitypes/workspace_secret.h"
#include "base/text.h"
#include "cli/config.h"

#include <chrono>
#include <functional>
#include <map>

namespace vantor::cli {

namespace {

// A completion runs while the user waits at the prompt.
constexpr auto kFetchBound = std::chrono::seconds(2);

using Names = std::vector<std::string>;
using Fetch = std::function<Result<Names>(const client::Client &, const Context &)>;

// Works for item types with a `name` member; domains are known by their `host` and so have their
// own Fetch below.
template <typename Item> Names namesOf(const std::vector<Item> &items) {
  Names names;
  names.reserve(items.size());
  for (const Item &item : items)
    names.push_back(item.name);
  return names;
}

// One kind of object: how its names are listed.
template <typename List> Fetch listing(List list) {
  return [list](const client::Client &client, const Context &ctx) -> Result<Names> {
    VANTOR_TRY_ASSIGN(auto items, list(client, ctx));
    return namesOf(items);
  };
}

// "name<TAB>phase": shells that show descriptions show where each order stands.
Names withPhases(const std::vector<std::pair<std::string, std::string>> &items) {
  Names names;
  for (const auto &[name, phase] : items)
    names.push_back(phase.empty() ? name : name + "\t" + phase);
  return names;
}

// A placement without a status gets an empty phase, which withPhases() turns into the bare name:
// "web" in phase "Live" is offered as "web", a tab and "Live", otherwise just as "web".
const Fetch kPlacements = [](const client::Client &c, const Context &ctx) -> Result<Names> {
  VANTOR_TRY_ASSIGN(auto placements, c.ListPlacements(ctx));
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto &placement : placements)
    items.emplace_back(placement.name, placement.status ? placement.status->phase : "");
  return withPhases(items);
};
const Fetch kPods = [](const client::Client &c, const Context &ctx) -> Result<Names> {
  VANTOR_TRY_ASSIGN(auto pods, c.ListPods(ctx, {}));
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto &pod : pods)
    items.emplace_back(pod.name, pod.phase);
  return withPhases(items);
};
const Fetch kTrainingJobs =
    listing([](const client::Client &c, const Context &ctx) { return c.ListTrainingJobs(ctx); });
const Fetch kAdapters =
    listing([](const client::Client &c, const Context &ctx) { return c.ListAdapters(ctx); });
const Fetch kAgents =
    listing([](const client::Client &c, const Context &ctx) { return c.ListAgents(ctx); });
const Fetch kRooms =
    listing([](const client::Client &c, const Context &ctx) { return c.ListReservations(ctx); });
const Fetch kSecrets =
    listing([](const client::Client &c, const Context &ctx) { return c.ListSecrets(ctx); });
const Fetch kCredentials =
    listing([](const client::Client &c, const Context &ctx) { return c.ListCredentials(ctx); });
const Fetch kModelStores =
    listing([](const client::Client &c, const Context &ctx) { return c.ListModelStores(ctx); });
// The reply wraps its entries in `items`, so it cannot go through listing(), which hands the reply
// itself to namesOf(). Examples below are the same.
const Fetch kFlavors = [](const client::Client &c, const Context &ctx) -> Result<Names> {
  VANTOR_TRY_ASSIGN(auto list, c.ListFlavors(ctx));
  return namesOf(list.items);
};
const Fetch kExamples = [](const client::Client &c, const Context &ctx) -> Result<Names> {
  VANTOR_TRY_ASSIGN(auto list, c.ListExamples(ctx));
  return namesOf(list.items);
};
const Fetch kDomains = [](const client::Client &c, const Context &ctx) -> Result<Names> {
  VANTOR_TRY_ASSIGN(auto domains, c.ListDomains(ctx));
  Names hosts;
  for (const auto &domain : domains)
    hosts.push_back(domain.host);
  return hosts;
};

// The commands whose first argument names an object.
const std::vector<std::pair<std::string, const Fetch *>> &firstArguments() {
  // The table holds addresses of the namespace-scope Fetch objects, not copies, so the closures
  // can keep the pointers after this call. The paths leave out the root command's name, because
  // commandAt() starts its walk below the root.
  static const std::vector<std::pair<std::string, const Fetch *>> table = {
      {"placement show", &kPlacements},
      {"placement status", &kPlacements},
      {"placement logs", &kPlacements},
      {"placement update", &kPlacements},
      {"placement delete", &kPlacements},
      {"placement restart", &kPlacements},
      {"placement resume", &kPlacements},
      {"placement suspend", &kPlacements},
      {"placement rollback", &kPlacements},
      {"pod logs", &kPods},
      {"pod metrics", &kPods},
      {"pod exec", &kPods},
      {"pod shell", &kPods},
      {"pod tunnel", &kPods},
      {"pod port-forward", &kPods},
      {"train show", &kTrainingJobs},
      {"train logs", &kTrainingJobs},
      {"train watch", &kTrainingJobs},
      {"train cancel", &kTrainingJobs},
      {"train artifact", &kTrainingJobs},
      {"adapter show", &kAdapters},
      {"adapter delete", &kAdapters},
      {"agent show", &kAgents},
      {"agent delete", &kAgents},
      {"reservation show", &kRooms},
      {"reservation delete", &kRooms},
      {"flavor slots", &kFlavors},
      {"examples show", &kExamples},
      {"secret get", &kSecrets},
      {"secret delete", &kSecrets},
      {"credential delete", &kCredentials},
      {"model-store delete", &kModelStores},
      {"domain get", &kDomains},
      {"domain unbind", &kDomains},
  };
  return table;
}

// Flags that name an object, by flag name, on whichever command has them.
const std::map<std::string, const Fetch *> &namingFlags() {
  // Keys are flag names without dashes and must match exactly. An entry applies to whichever
  // command has such a flag, so a flag that uses the name with another meaning needs an exception
  // in namesSomethingElse().
  static const std::map<std::string, const Fetch *> table = {
      {"placement", &kPlacements}, {"training", &kTrainingJobs}, {"from-training", &kTrainingJobs},
      {"flavor", &kFlavors},       {"reservation", &kRooms},     {"from-example", &kExamples},
      {"secret", &kSecrets},       {"expose-secret", &kSecrets}, {"credential", &kCredentials},
      {"store", &kModelStores},
  };
  return table;
}

// The names, or none on any failure (no server, no token, an error reply, the time bound).
// Nothing is printed: the API log of --verbose would land in the shell's prompt.
Names fetchNames(const RootOptions &options, const Fetch &fetch) {
  // The copy is taken at each call, so it carries the values the options have by then, and
  // silencing it leaves the caller's options as they were.
  RootOptions quiet = options;
  quiet.verbose = false;
  quiet.onServerVersion = nullptr;
  auto client = quiet.client();
  if (!client) return {};
  auto names = fetch(**client, Context().withTimeout(kFetchBound));
  return names ? std::move(*names) : Names{};
}

// Uses the configuration alone, without a client, so it works with no server in reach; a
// configuration that fails to load gives no candidates.
Names contextNames() {
  auto config = loadConfig();
  if (!config) return {};
  Names names;
  for (const auto &[name, entry] : config->contexts)
    names.push_back(name);
  return names;
}

// Descends one subcommand per word: "pod logs" finds "pod" under the root, then "logs" under that.
// The result is null as soon as a word has no match.
cmdline::Command *commandAt(cmdline::Command &root, const std::string &path) {
  cmdline::Command *command = &root;
  for (const std::string &word : text::fields(path)) {
    command = command->find(word);
    if (command == nullptr) return nullptr;
  }
  return command;
}

// Flags of those names that take something else: `adapter create --store` takes STORE:PATH.
bool namesSomethingElse(const cmdline::Command &command, const std::string &flag) {
  // commandPath() includes the root's name, unlike the paths in firstArguments().
  return flag == "store" && command.commandPath() == "vantor adapter create";
}

// Walks this command and its whole subtree, because the same flag name can appear on commands at
// different depths.
void wireFlags(cmdline::Command &command, RootOptions &options) {
  for (const auto &flag : command.flags().all()) {
    const auto found = namingFlags().find(flag->name);
    if (found == namingFlags().end() || namesSomethingElse(command, flag->name)) continue;
    const Fetch *fetch = found->second;
    // The text typed so far is ignored: the full list is returned, and narrowing it is left to
    // whoever called the completer.
    flag->completeValue = [&options, fetch](std::string_view) {
      return fetchNames(options, *fetch);
    };
  }
  for (const auto &child : command.commands())
    wireFlags(*child, options);
}

} // namespace

std::vector<std::string> liveCompletedCommands() {
  std::vector<std::string> paths;
  for (const auto &[path, fetch] : firstArguments())
    paths.push_back(path);
  return paths;
}

// Call this after the commands and their flags are registered, since it wires just what the tree
// holds at that moment. The closures keep a reference to `options`, which must outlive them.
void addLiveCompletion(cmdline::Command &root, RootOptions &options) {
  for (const auto &[path, fetch] : firstArguments()) {
    cmdline::Command *command = commandAt(root, path);
    if (command == nullptr) continue;
    // `fetch = fetch` copies the pointer out of the structured binding, which is gone after this
    // loop step.
    command->completeArgs = [&options, fetch = fetch](const cmdline::Command &,
                                                      const std::vector<std::string> &before,
                                                      std::string_view) {
      // Only the first argument names an object, so after "pod exec web" nothing is offered and no
      // request is made.
      return before.empty() ? fetchNames(options, *fetch) : Names{};
    };
  }
  wireFlags(root, options);
  if (cmdline::Flag *context = root.persistentFlags().lookup("context")) {
    context->completeValue = [](std::string_view) { return contextNames(); };
  }
}

} // namespace vantor::cli
