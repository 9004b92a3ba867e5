#include "cli/tools/completion.h"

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
#include "cli/kit/config.h"
#include "cli/tools/value_completion.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

namespace vantor::cli {

namespace {

// A completion runs while the user waits at the prompt.
constexpr auto kFetchBound = std::chrono::seconds(2);

using Names = std::vector<std::string>;

// A name from the server and what shells that show descriptions show beside it.
struct Named {
  std::string name;
  std::string description;
};
using NamedList = std::vector<Named>;
using Fetch = std::function<Result<NamedList>(const client::Client &, const Context &)>;

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The platform's names (objects, label values, DNS hosts) are 1 to 253 characters of letters,
// digits, '.', '_' and '-', starting with a letter or digit. A name with anything else (shell
// syntax, blanks, line breaks, escapes) cannot be a real one and is never offered: the shell
// would insert it into the command line as it is.
bool offerable(std::string_view name) {
  constexpr std::size_t kLongestName = 253;
  if (name.empty() || name.size() > kLongestName || !isAsciiAlnum(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

// A description is shown as given when it is a short text of printable ASCII without shell
// quoting characters; anything else (a tab or line break would split the protocol's line) is
// left out.
std::string shownDescription(std::string_view description) {
  constexpr std::size_t kLongestDescription = 80;
  const bool plain = description.size() <= kLongestDescription &&
                     std::all_of(description.begin(), description.end(), [](char c) {
                       return c >= ' ' && c <= '~' &&
                              std::string_view("\\`$'\"").find(c) == std::string_view::npos;
                     });
  return plain ? std::string(description) : std::string();
}

// The one place where server values become candidates: "name" or "name<TAB>description".
Names candidatesOf(const NamedList &items) {
  Names out;
  out.reserve(items.size());
  for (const Named &item : items) {
    if (!offerable(item.name)) continue;
    const std::string description = shownDescription(item.description);
    out.push_back(description.empty() ? item.name : item.name + "\t" + description);
  }
  return out;
}

template <typename Item> NamedList namesOf(const std::vector<Item> &items) {
  NamedList names;
  names.reserve(items.size());
  for (const Item &item : items)
    names.push_back({item.name, {}});
  return names;
}

// One kind of object: how its names are listed.
template <typename List> Fetch listing(List list) {
  return [list](const client::Client &client, const Context &ctx) -> Result<NamedList> {
    VANTOR_TRY_ASSIGN(auto items, list(client, ctx));
    return namesOf(items);
  };
}

// Shells that show descriptions show where each order stands.
const Fetch kPlacements = [](const client::Client &c, const Context &ctx) -> Result<NamedList> {
  VANTOR_TRY_ASSIGN(auto placements, c.ListPlacements(ctx));
  NamedList items;
  for (const auto &placement : placements)
    items.push_back({placement.name, placement.status ? placement.status->phase : ""});
  return items;
};
const Fetch kPods = [](const client::Client &c, const Context &ctx) -> Result<NamedList> {
  VANTOR_TRY_ASSIGN(auto pods, c.ListPods(ctx, {}));
  NamedList items;
  for (const auto &pod : pods)
    items.push_back({pod.name, pod.phase});
  return items;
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
const Fetch kFlavors = [](const client::Client &c, const Context &ctx) -> Result<NamedList> {
  VANTOR_TRY_ASSIGN(auto list, c.ListFlavors(ctx));
  return namesOf(list.items);
};
const Fetch kExamples = [](const client::Client &c, const Context &ctx) -> Result<NamedList> {
  VANTOR_TRY_ASSIGN(auto list, c.ListExamples(ctx));
  return namesOf(list.items);
};
const Fetch kDomains = [](const client::Client &c, const Context &ctx) -> Result<NamedList> {
  VANTOR_TRY_ASSIGN(auto domains, c.ListDomains(ctx));
  NamedList hosts;
  for (const auto &domain : domains)
    hosts.push_back({domain.host, {}});
  return hosts;
};

// How the names of each kind are listed.
const Fetch *fetchOf(LiveNames kind) {
  switch (kind) {
  case LiveNames::none:
    return nullptr;
  case LiveNames::placements:
    return &kPlacements;
  case LiveNames::pods:
    return &kPods;
  case LiveNames::trainingJobs:
    return &kTrainingJobs;
  case LiveNames::adapters:
    return &kAdapters;
  case LiveNames::agents:
    return &kAgents;
  case LiveNames::rooms:
    return &kRooms;
  case LiveNames::flavors:
    return &kFlavors;
  case LiveNames::examples:
    return &kExamples;
  case LiveNames::secrets:
    return &kSecrets;
  case LiveNames::credentials:
    return &kCredentials;
  case LiveNames::modelStores:
    return &kModelStores;
  case LiveNames::domains:
    return &kDomains;
  case LiveNames::contexts:
    return nullptr;
  }
  return nullptr;
}

// Flags that name an object, by flag name, on whichever command has them.
const std::map<std::string, LiveNames> &namingFlags() {
  static const std::map<std::string, LiveNames> table = {
      {"placement", LiveNames::placements},
      {"training", LiveNames::trainingJobs},
      {"from-training", LiveNames::trainingJobs},
      {"flavor", LiveNames::flavors},
      {"reservation", LiveNames::rooms},
      {"from-example", LiveNames::examples},
      {"secret", LiveNames::secrets},
      {"expose-secret", LiveNames::secrets},
      {"credential", LiveNames::credentials},
      {"store", LiveNames::modelStores},
  };
  return table;
}

// The names, or none on any failure (no server, no token, an error reply, the time bound).
// Nothing is printed: the API log of --verbose would land in the shell's prompt.
Names fetchNames(const RootOptions &options, const Fetch &fetch) {
  RootOptions quiet = options;
  quiet.verbose = false;
  quiet.onServerVersion = nullptr;
  auto client = quiet.client();
  if (!client) return {};
  auto names = fetch(**client, Context().withTimeout(kFetchBound));
  return names ? candidatesOf(*names) : Names{};
}

Names contextNames() {
  auto config = loadConfig();
  if (!config) return {};
  Names names;
  for (const auto &[name, entry] : config->contexts)
    names.push_back(name);
  return names;
}

// Flags of those names that take something else: `adapter create --store` takes STORE:PATH.
bool namesSomethingElse(const cmdline::Command &command, const std::string &flag) {
  return flag == "store" && command.commandPath() == "vantor adapter create";
}

void wireFlags(cmdline::Command &command, RootOptions &options) {
  for (const auto &flag : command.flags().all()) {
    const auto found = namingFlags().find(flag->name);
    if (found == namingFlags().end() || namesSomethingElse(command, flag->name)) continue;
    const Fetch *fetch = fetchOf(found->second);
    flag->completeValue = [&options, fetch](std::string_view) {
      return fetchNames(options, *fetch);
    };
  }
  for (const auto &child : command.commands())
    wireFlags(*child, options);
}

} // namespace

void completeFirstArgument(cmdline::Command &command, LiveNames kind, RootOptions &options) {
  if (kind == LiveNames::contexts) {
    command.completeArgs = [](const cmdline::Command &, const std::vector<std::string> &before,
                              std::string_view) {
      return before.empty() ? contextNames() : Names{};
    };
    return;
  }
  const Fetch *fetch = fetchOf(kind);
  if (fetch == nullptr) return;
  command.completeArgs = [&options, fetch](const cmdline::Command &,
                                           const std::vector<std::string> &before,
                                           std::string_view) {
    return before.empty() ? fetchNames(options, *fetch) : Names{};
  };
}

void addFlagCompletion(cmdline::Command &root, RootOptions &options) {
  wireFlags(root, options);
  if (cmdline::Flag *context = root.persistentFlags().lookup("context")) {
    context->completeValue = [](std::string_view) { return contextNames(); };
  }
  addValueCompletion(root);
}

} // namespace vantor::cli
