// The endpoint catalogue on the wire: for every operation the method, the path with its escaped
// segments, the query and the body that reach the server, and whether it counts as a create.
#include "apitypes/adapter.h"
#include "apitypes/agent.h"
#include "apitypes/api_key.h"
#include "apitypes/batch.h"
#include "apitypes/capacity.h"
#include "apitypes/control_token.h"
#include "apitypes/datastore.h"
#include "apitypes/domain.h"
#include "apitypes/engine.h"
#include "apitypes/example.h"
#include "apitypes/history.h"
#include "apitypes/json_codec.h"
#include "apitypes/model.h"
#include "apitypes/model_store.h"
#include "apitypes/placement.h"
#include "apitypes/pod.h"
#include "apitypes/pricing.h"
#include "apitypes/registered_model.h"
#include "apitypes/release.h"
#include "apitypes/sso.h"
#include "apitypes/storage_credential.h"
#include "apitypes/training.h"
#include "apitypes/usage.h"
#include "apitypes/workspace.h"
#include "apitypes/workspace_secret.h"
#include "client/client.h"
#include "testing_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace vantor::client {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::TestHttpServer;
namespace api = apitypes;

// A name that needs escaping as a path segment, and its escaped form.
constexpr const char *kName = "my qwen/1";
// A macro rather than a constant so that the preprocessor can join it to neighbouring literals, as
// in "/v1/pods/" ESCAPED "/metrics". It has to change together with kName: the space becomes %20
// and the slash %2F. A slash left bare would split the name into two path segments and address
// another route. Queries follow another rule, where a space is sent as a plus sign, as the History
// case shows.
#define ESCAPED "my%20qwen%2F1"

// Drops the decoded value and keeps the outcome, so operations with different result types fit the
// one signature of Case::invoke. Operations such as DeletePlacement and UnbindDomain already
// return a Status and are used without it.
template <class T> Status statusOf(const Result<T> &result) {
  // The error is passed on rather than reduced to a flag, because the catalogue loop prints its
  // message when a call fails.
  if (!result) return fail(result.error());
  return {};
}

// Builds an expected body with the library's own encoder. A case that uses it therefore proves
// which record was sent and that it went out unaltered, but not how its members are spelled; the
// cases with a literal JSON body pin that. Bodies are compared as text, so member order and
// spacing count.
template <class T> std::string wire(const T &record) {
  return api::toJson(record).dump();
}

// The sample builders are called twice per case, once inside the lambda for the record to send and
// once in the table for the expected body. They must give equal records on each call, so a random
// or time-based value here would break the comparison.
api::Placement samplePlacement() {
  api::Placement p;
  p.name = "my-qwen";
  return p;
}
api::TrainingJob sampleJob() {
  api::TrainingJob job;
  job.name = "tune";
  return job;
}
api::Adapter sampleAdapter() {
  api::Adapter adapter;
  adapter.name = "lora";
  return adapter;
}
api::Agent sampleAgent() {
  api::Agent agent;
  agent.name = "helper";
  return agent;
}
// Shared by ImportModel and RegisterModel. Both send the same body and differ just in the path,
// /v1/models/import against /v1/models.
api::ModelImport sampleImport() {
  api::ModelImport request;
  request.name = "m";
  request.source = "hf://org/repo";
  return request;
}
api::ModelStore sampleStore() {
  api::ModelStore store;
  store.name = "store";
  return store;
}
// Serves both the create and the dry run, which differ on the wire by ?dryRun=true alone and both
// count as creates.
api::Reservation sampleRoom() {
  api::Reservation room;
  room.name = "room";
  room.flavor = "r9700-2";
  return room;
}
api::StorageCredential sampleCredential() {
  api::StorageCredential credential;
  credential.name = "hf";
  credential.type = "huggingface";
  return credential;
}
// The record is named "db" while PutSecret is called with kName. The two differ, so the case shows
// that the path is taken from the argument and not from the record in the body.
api::WorkspaceSecret sampleSecret() {
  api::WorkspaceSecret secret;
  secret.name = "db";
  secret.data = {{"PASSWORD", "x"}};
  return secret;
}
// Sets four filters at once, to show how they are joined: the target lists kind, limit, object and
// since in that order, whatever order they are assigned in here.
api::HistoryQuery fullHistoryQuery() {
  api::HistoryQuery query;
  query.kind = "placement";
  query.object = "my qwen";
  // Given with an offset and a fraction to pin the conversion: 12:30:45.5 at +02:00 is 10:30:45.5
  // in UTC, and the query carries 10:30:45Z, with the half second dropped and the colons escaped
  // as %3A. The result is dereferenced unchecked, so the literal has to stay a valid timestamp.
  query.since = *parseRFC3339("2026-03-01T12:30:45.5+02:00");
  query.limit = 50;
  return query;
}

// One row of the catalogue: a call to make and the request it must produce. Rows are filled by
// position, so a new field belongs at the end with a default, or every row has to be edited.
struct Case {
  const char *label;
  // Takes the client by const reference because one client serves the whole table. A row must make
  // exactly one request, since the loop checks the count after each call.
  std::function<Status(const Client &, const Context &)> invoke;
  const char *method;
  // Path and query as one string, compared exactly, so parameter order matters. Parameters stand
  // in alphabetical order, except that scope=own comes ahead of the paging parameters for own
  // models. Durations are written out in units: 1h becomes 1h0m0s and 90s becomes 1m30s, while a
  // window of zero or below leaves the parameter out.
  std::string target;
  // An empty value also means that no Content-Type is expected.
  std::string body; // empty: no body sent
  // Whether an Idempotency-Key header must be present. Creates set it, dry runs included. Being a
  // POST is not enough: restart, rollback, rotate, copy and the token exchange leave it false, as
  // do the PUT and PATCH rows.
  bool keyed = false;
};

// clang-format off
const std::vector<Case> &catalogue() {
  using C = const Client &;
  using X = const Context &;
  // Built once, on the first call. The rows do not depend on one another, so their order is free.
  // Most plain list calls ask for limit=100, while ListModels and the fixed catalogues such as
  // ListEngines send no limit. The Page variants send what the caller gives and leave out a zero
  // limit or an empty cursor: {3, "", {}} becomes ?limit=3 and {0, "k", {}} becomes ?cursor=k.
  // Extra filters join the same query, as phase=Running does.
  static const std::vector<Case> cases = {
      // Placements.
      {"ListPlacements", [](C c, X x) { return statusOf(c.ListPlacements(x)); },
       "GET", "/v1/model-placements?limit=100", ""},
      {"ListPlacementsPage",
       [](C c, X x) { return statusOf(c.ListPlacementsPage(x, {10, "c", {{"phase", {"Running"}}}})); },
       "GET", "/v1/model-placements?cursor=c&limit=10&phase=Running", ""},
      {"GetPlacement", [](C c, X x) { return statusOf(c.GetPlacement(x, kName)); },
       "GET", "/v1/model-placements/" ESCAPED, ""},
      {"CheckPlacementImage", [](C c, X x) { return statusOf(c.CheckPlacementImage(x, kName)); },
       "GET", "/v1/model-placements/" ESCAPED "?checkImage=true", ""},
      {"CreatePlacement", [](C c, X x) { return statusOf(c.CreatePlacement(x, samplePlacement())); },
       "POST", "/v1/model-placements", wire(samplePlacement()), true},
      {"DryRunPlacement", [](C c, X x) { return statusOf(c.DryRunPlacement(x, samplePlacement())); },
       "POST", "/v1/model-placements?dryRun=true", wire(samplePlacement()), true},
      {"UpdatePlacement",
       [](C c, X x) {
         // One member is set and the expected body holds that member alone, so a patch leaves
         // unset members out instead of sending them as null or zero. Suspend and resume rely on
         // the same PATCH route, with desiredState as their single member.
         api::PlacementPatch patch;
         patch.replicas = 2;
         return statusOf(c.UpdatePlacement(x, kName, patch));
       },
       "PATCH", "/v1/model-placements/" ESCAPED, R"({"replicas":2})"},
      {"SuspendPlacement", [](C c, X x) { return statusOf(c.SuspendPlacement(x, kName)); },
       "PATCH", "/v1/model-placements/" ESCAPED, R"({"desiredState":"Suspended"})"},
      {"ResumePlacement", [](C c, X x) { return statusOf(c.ResumePlacement(x, kName)); },
       "PATCH", "/v1/model-placements/" ESCAPED, R"({"desiredState":"Running"})"},
      {"RestartPlacement", [](C c, X x) { return statusOf(c.RestartPlacement(x, kName)); },
       "POST", "/v1/model-placements/" ESCAPED "/restart", ""},
      {"RollbackPlacement", [](C c, X x) { return statusOf(c.RollbackPlacement(x, kName)); },
       "POST", "/v1/model-placements/" ESCAPED "/rollback", ""},
      {"DeletePlacement", [](C c, X x) { return c.DeletePlacement(x, kName); },
       "DELETE", "/v1/model-placements/" ESCAPED, ""},

      // Pods.
      {"ListPods", [](C c, X x) { return statusOf(c.ListPods(x, {})); },
       "GET", "/v1/pods?limit=100", ""},
      {"ListPods by training", [](C c, X x) { return statusOf(c.ListPods(x, {"", "tune"})); },
       "GET", "/v1/pods?limit=100&training=tune", ""},
      {"PodMetrics", [](C c, X x) { return statusOf(c.PodMetrics(x, kName)); },
       "GET", "/v1/pods/" ESCAPED "/metrics", ""},
      {"PodMetricsWindow 1h", [](C c, X x) { return statusOf(c.PodMetricsWindow(x, kName, 1h)); },
       "GET", "/v1/pods/" ESCAPED "/metrics?window=1h0m0s", ""},
      {"PodMetricsWindow 90s", [](C c, X x) { return statusOf(c.PodMetricsWindow(x, "p", 90s)); },
       "GET", "/v1/pods/p/metrics?window=1m30s", ""},
      {"PodMetricsWindow 0", [](C c, X x) { return statusOf(c.PodMetricsWindow(x, "p", 0s)); },
       "GET", "/v1/pods/p/metrics", ""},
      {"PodMetricsWindow negative",
       [](C c, X x) { return statusOf(c.PodMetricsWindow(x, "p", -5min)); },
       "GET", "/v1/pods/p/metrics", ""},

      // Training jobs, adapters, agents.
      {"ListTrainingJobs", [](C c, X x) { return statusOf(c.ListTrainingJobs(x)); },
       "GET", "/v1/training-jobs?limit=100", ""},
      {"ListTrainingJobsPage", [](C c, X x) { return statusOf(c.ListTrainingJobsPage(x, {3, "", {}})); },
       "GET", "/v1/training-jobs?limit=3", ""},
      {"GetTrainingJob", [](C c, X x) { return statusOf(c.GetTrainingJob(x, kName)); },
       "GET", "/v1/training-jobs/" ESCAPED, ""},
      {"SubmitTrainingJob", [](C c, X x) { return statusOf(c.SubmitTrainingJob(x, sampleJob())); },
       "POST", "/v1/training-jobs", wire(sampleJob()), true},
      {"DryRunTrainingJob", [](C c, X x) { return statusOf(c.DryRunTrainingJob(x, sampleJob())); },
       "POST", "/v1/training-jobs?dryRun=true", wire(sampleJob()), true},
      {"CancelTrainingJob", [](C c, X x) { return c.CancelTrainingJob(x, kName); },
       "DELETE", "/v1/training-jobs/" ESCAPED, ""},
      {"ListAdapters", [](C c, X x) { return statusOf(c.ListAdapters(x)); },
       "GET", "/v1/adapters?limit=100", ""},
      {"ListAdaptersPage", [](C c, X x) { return statusOf(c.ListAdaptersPage(x, {0, "k", {}})); },
       "GET", "/v1/adapters?cursor=k", ""},
      {"GetAdapter", [](C c, X x) { return statusOf(c.GetAdapter(x, kName)); },
       "GET", "/v1/adapters/" ESCAPED, ""},
      {"CreateAdapter", [](C c, X x) { return statusOf(c.CreateAdapter(x, sampleAdapter())); },
       "POST", "/v1/adapters", wire(sampleAdapter()), true},
      {"DryRunAdapter", [](C c, X x) { return statusOf(c.DryRunAdapter(x, sampleAdapter())); },
       "POST", "/v1/adapters?dryRun=true", wire(sampleAdapter()), true},
      {"DeleteAdapter", [](C c, X x) { return c.DeleteAdapter(x, kName); },
       "DELETE", "/v1/adapters/" ESCAPED, ""},
      {"ListAgents", [](C c, X x) { return statusOf(c.ListAgents(x)); },
       "GET", "/v1/agents?limit=100", ""},
      {"ListAgentsPage", [](C c, X x) { return statusOf(c.ListAgentsPage(x, {7, "", {}})); },
       "GET", "/v1/agents?limit=7", ""},
      {"GetAgent", [](C c, X x) { return statusOf(c.GetAgent(x, kName)); },
       "GET", "/v1/agents/" ESCAPED, ""},
      {"CreateAgent", [](C c, X x) { return statusOf(c.CreateAgent(x, sampleAgent())); },
       "POST", "/v1/agents", wire(sampleAgent()), true},
      {"DryRunAgent", [](C c, X x) { return statusOf(c.DryRunAgent(x, sampleAgent())); },
       "POST", "/v1/agents?dryRun=true", wire(sampleAgent()), true},
      {"DeleteAgent", [](C c, X x) { return c.DeleteAgent(x, kName); },
       "DELETE", "/v1/agents/" ESCAPED, ""},

      // Models and model stores.
      {"ListModels", [](C c, X x) { return statusOf(c.ListModels(x)); },
       "GET", "/v1/models", ""},
      {"ListOwnModels", [](C c, X x) { return statusOf(c.ListOwnModels(x)); },
       "GET", "/v1/models?scope=own&limit=100", ""},
      {"ListOwnModelsPage", [](C c, X x) { return statusOf(c.ListOwnModelsPage(x, {0, "c", {}})); },
       "GET", "/v1/models?scope=own&cursor=c", ""},
      {"ImportModel", [](C c, X x) { return statusOf(c.ImportModel(x, sampleImport())); },
       "POST", "/v1/models/import", wire(sampleImport()), true},
      {"RegisterModel", [](C c, X x) { return statusOf(c.RegisterModel(x, sampleImport())); },
       "POST", "/v1/models", wire(sampleImport()), true},
      {"GetOwnModel", [](C c, X x) { return statusOf(c.GetOwnModel(x, kName)); },
       "GET", "/v1/models/own/" ESCAPED, ""},
      {"SetModelRevision", [](C c, X x) { return statusOf(c.SetModelRevision(x, kName, "v 2")); },
       "PATCH", "/v1/models/own/" ESCAPED, R"({"revision":"v 2"})"},
      {"CopyModel",
       [](C c, X x) { return statusOf(c.CopyModel(x, kName, api::ModelCopy{"store", "models/m"})); },
       "POST", "/v1/models/own/" ESCAPED "/copy", R"({"store":"store","path":"models/m"})"},
      {"DeleteOwnModel", [](C c, X x) { return c.DeleteOwnModel(x, kName); },
       "DELETE", "/v1/models/own/" ESCAPED, ""},
      {"ListModelStores", [](C c, X x) { return statusOf(c.ListModelStores(x)); },
       "GET", "/v1/model-stores?limit=100", ""},
      {"ListModelStoresPage", [](C c, X x) { return statusOf(c.ListModelStoresPage(x, {2, "", {}})); },
       "GET", "/v1/model-stores?limit=2", ""},
      {"GetModelStore", [](C c, X x) { return statusOf(c.GetModelStore(x, kName)); },
       "GET", "/v1/model-stores/" ESCAPED, ""},
      {"CreateModelStore", [](C c, X x) { return statusOf(c.CreateModelStore(x, sampleStore())); },
       "POST", "/v1/model-stores", wire(sampleStore()), true},
      {"DeleteModelStore", [](C c, X x) { return c.DeleteModelStore(x, kName); },
       "DELETE", "/v1/model-stores/" ESCAPED, ""},

      // Capacity.
      {"ListReservations", [](C c, X x) { return statusOf(c.ListReservations(x)); },
       "GET", "/v1/reservations?limit=100", ""},
      {"ListReservationsPage", [](C c, X x) { return statusOf(c.ListReservationsPage(x, {1, "", {}})); },
       "GET", "/v1/reservations?limit=1", ""},
      {"GetReservation", [](C c, X x) { return statusOf(c.GetReservation(x, kName)); },
       "GET", "/v1/reservations/" ESCAPED, ""},
      {"CreateReservation", [](C c, X x) { return statusOf(c.CreateReservation(x, sampleRoom())); },
       "POST", "/v1/reservations", wire(sampleRoom()), true},
      {"DryRunReservation", [](C c, X x) { return statusOf(c.DryRunReservation(x, sampleRoom())); },
       "POST", "/v1/reservations?dryRun=true", wire(sampleRoom()), true},
      {"DeleteReservation", [](C c, X x) { return c.DeleteReservation(x, kName, false); },
       "DELETE", "/v1/reservations/" ESCAPED, ""},
      {"DeleteReservation forced", [](C c, X x) { return c.DeleteReservation(x, kName, true); },
       "DELETE", "/v1/reservations/" ESCAPED "?force=true", ""},
      {"ListFlavors", [](C c, X x) { return statusOf(c.ListFlavors(x)); },
       "GET", "/v1/compute/flavors", ""},
      {"FlavorSlots", [](C c, X x) { return statusOf(c.FlavorSlots(x, "r9700-1", 24, false)); },
       "GET", "/v1/compute/flavors/r9700-1/slots?hours=24", ""},
      {"FlavorSlots same fabric", [](C c, X x) { return statusOf(c.FlavorSlots(x, kName, 2, true)); },
       "GET", "/v1/compute/flavors/" ESCAPED "/slots?hours=2&sameFabricDomain=true", ""},
      {"ListGPUClasses", [](C c, X x) { return statusOf(c.ListGPUClasses(x)); },
       "GET", "/v1/compute/gpu-classes", ""},
      {"GPUClassSlots", [](C c, X x) { return statusOf(c.GPUClassSlots(x, "mi300", 2, 8, false)); },
       "GET", "/v1/compute/gpu-classes/mi300/slots?hours=8&units=2", ""},
      {"GPUClassSlots same fabric",
       [](C c, X x) { return statusOf(c.GPUClassSlots(x, kName, 4, 1, true)); },
       "GET", "/v1/compute/gpu-classes/" ESCAPED "/slots?hours=1&sameFabricDomain=true&units=4", ""},
      {"Pricing", [](C c, X x) { return statusOf(c.Pricing(x)); },
       "GET", "/v1/pricing", ""},

      // Keys, control tokens, credentials, secrets.
      {"ListKeys", [](C c, X x) { return statusOf(c.ListKeys(x)); },
       "GET", "/v1/keys?limit=100", ""},
      {"ListKeysPage", [](C c, X x) { return statusOf(c.ListKeysPage(x, {5, "z", {}})); },
       "GET", "/v1/keys?cursor=z&limit=5", ""},
      {"CreateKey",
       [](C c, X x) {
         // The body is spelled out rather than built with wire(), which pins the member name and
         // shows that members left unset are absent.
         api::ApiKeyCreateRequest request;
         request.name = "ci";
         return statusOf(c.CreateKey(x, request));
       },
       "POST", "/v1/keys", R"({"name":"ci"})", true},
      {"RotateKey", [](C c, X x) { return statusOf(c.RotateKey(x, kName)); },
       "POST", "/v1/keys/" ESCAPED "/rotate", ""},
      {"DeleteKey", [](C c, X x) { return c.DeleteKey(x, kName); },
       "DELETE", "/v1/keys/" ESCAPED, ""},
      {"ListControlTokens", [](C c, X x) { return statusOf(c.ListControlTokens(x)); },
       "GET", "/v1/control-tokens?limit=100", ""},
      {"ListControlTokensPage", [](C c, X x) { return statusOf(c.ListControlTokensPage(x, {9, "", {}})); },
       "GET", "/v1/control-tokens?limit=9", ""},
      {"CreateControlToken",
       [](C c, X x) {
         // Both members are set, and the literal body fixes their names and their order, name
         // before permissions.
         api::ControlTokenCreateRequest request;
         request.name = "bot";
         request.permissions = {"placements:read"};
         return statusOf(c.CreateControlToken(x, request));
       },
       "POST", "/v1/control-tokens", R"({"name":"bot","permissions":["placements:read"]})", true},
      {"RotateControlToken", [](C c, X x) { return statusOf(c.RotateControlToken(x, kName)); },
       "POST", "/v1/control-tokens/" ESCAPED "/rotate", ""},
      {"DeleteControlToken", [](C c, X x) { return c.DeleteControlToken(x, kName); },
       "DELETE", "/v1/control-tokens/" ESCAPED, ""},
      {"ListCredentials", [](C c, X x) { return statusOf(c.ListCredentials(x)); },
       "GET", "/v1/credentials?limit=100", ""},
      {"ListCredentialsPage", [](C c, X x) { return statusOf(c.ListCredentialsPage(x, {4, "", {}})); },
       "GET", "/v1/credentials?limit=4", ""},
      {"GetCredential", [](C c, X x) { return statusOf(c.GetCredential(x, kName)); },
       "GET", "/v1/credentials/" ESCAPED, ""},
      {"CreateCredential", [](C c, X x) { return statusOf(c.CreateCredential(x, sampleCredential())); },
       "POST", "/v1/credentials", wire(sampleCredential()), true},
      {"DeleteCredential", [](C c, X x) { return c.DeleteCredential(x, kName); },
       "DELETE", "/v1/credentials/" ESCAPED, ""},
      {"ListSecrets", [](C c, X x) { return statusOf(c.ListSecrets(x)); },
       "GET", "/v1/secrets?limit=100", ""},
      {"ListSecretsPage", [](C c, X x) { return statusOf(c.ListSecretsPage(x, {6, "", {}})); },
       "GET", "/v1/secrets?limit=6", ""},
      {"GetSecret", [](C c, X x) { return statusOf(c.GetSecret(x, kName)); },
       "GET", "/v1/secrets/" ESCAPED, ""},
      {"PutSecret", [](C c, X x) { return statusOf(c.PutSecret(x, kName, sampleSecret())); },
       "PUT", "/v1/secrets/" ESCAPED, wire(sampleSecret())},
      {"DeleteSecret", [](C c, X x) { return c.DeleteSecret(x, kName); },
       "DELETE", "/v1/secrets/" ESCAPED, ""},

      // Domains: hosts go out normalised.
      {"ListDomains", [](C c, X x) { return statusOf(c.ListDomains(x)); },
       "GET", "/v1/domains?limit=100", ""},
      {"GetDomain", [](C c, X x) { return statusOf(c.GetDomain(x, " AI.Example.COM. ")); },
       "GET", "/v1/domains/ai.example.com", ""},
      {"BindDomain",
       [](C c, X x) {
         // The host is given with outer spaces, capitals and a trailing dot. All three must be
         // gone in the path and in the body alike, so " AI.Example.COM. " is sent as
         // ai.example.com in both places.
         api::Domain domain;
         domain.host = " AI.Example.COM. ";
         domain.products = {"inference", "chat"};
         // The target and the note are filled in so that the body comparison can show they are
         // left out. The verified member is the opposite case: it is not set here, yet it is sent
         // as false.
         domain.target = "edge.vantor.ai";
         domain.note = "not sent";
         return statusOf(c.BindDomain(x, domain));
       },
       "PUT", "/v1/domains/ai.example.com",
       R"({"host":"ai.example.com","products":["inference","chat"],"verified":false})"},
      {"UnbindDomain", [](C c, X x) { return c.UnbindDomain(x, "AI.example.com."); },
       "DELETE", "/v1/domains/ai.example.com", ""},

      // Workspace and single sign-on.
      {"Workspace", [](C c, X x) { return statusOf(c.Workspace(x)); },
       "GET", "/v1/workspace", ""},
      {"WorkspaceAdminKey", [](C c, X x) { return statusOf(c.WorkspaceAdminKey(x)); },
       "GET", "/v1/workspace/admin-key", ""},
      {"WorkspaceAccess", [](C c, X x) { return statusOf(c.WorkspaceAccess(x)); },
       "GET", "/v1/workspace/access", ""},
      {"SetWorkspaceAccess",
       [](C c, X x) {
         // The revision travels in the body next to the ranges. The callerAllowed member is not
         // set here but is still part of the encoding, as false.
         api::WorkspaceAccess access;
         access.sourceRanges = {"10.0.0.0/8"};
         access.revision = "7";
         return statusOf(c.SetWorkspaceAccess(x, access));
       },
       "PUT", "/v1/workspace/access",
       R"({"sourceRanges":["10.0.0.0/8"],"revision":"7","callerAllowed":false})"},
      {"SSOInfo", [](C c, X x) { return statusOf(c.SSOInfo(x)); },
       "GET", "/v1/auth/sso", ""},
      {"ExchangeSSOToken",
       [](C c, X x) { return statusOf(c.ExchangeSSOToken(x, api::SSOExchangeRequest{"at"})); },
       "POST", "/v1/auth/exchange", R"({"accessToken":"at"})"},

      // Usage, history, batches.
      {"Usage without parameters", [](C c, X x) { return statusOf(c.Usage(x, "", "", "", "")); },
       "GET", "/v1/usage", ""},
      {"Usage",
       [](C c, X x) { return statusOf(c.Usage(x, "2026-01-01", "2026-01-31", "model,day", "acme")); },
       "GET", "/v1/usage?from=2026-01-01&groupBy=model%2Cday&tenant=acme&to=2026-01-31", ""},
      {"UsageWithOptions",
       [](C c, X x) {
         // The options are positional. The first, third and fifth arrive as from, groupBy and
         // gpuGroupBy; the two empty ones leave no parameter behind, not even an empty one. The
         // comma in the last value is escaped as %2C.
         return statusOf(c.UsageWithOptions(x, {"2026-01-01", "", "key", "", "day,product"}));
       },
       "GET", "/v1/usage?from=2026-01-01&gpuGroupBy=day%2Cproduct&groupBy=key", ""},
      {"History without parameters", [](C c, X x) { return statusOf(c.History(x, {})); },
       "GET", "/v1/history", ""},
      {"History", [](C c, X x) { return statusOf(c.History(x, fullHistoryQuery())); },
       "GET", "/v1/history?kind=placement&limit=50&object=my+qwen&since=2026-03-01T10%3A30%3A45Z", ""},
      {"History limit not above 0",
       [](C c, X x) {
         // A limit of -1 must give the same bare target as an empty query, so no negative number
         // reaches the server.
         api::HistoryQuery query;
         query.limit = -1;
         return statusOf(c.History(x, query));
       },
       "GET", "/v1/history", ""},
      {"ListBatches without parameters", [](C c, X x) { return statusOf(c.ListBatches(x, {})); },
       "GET", "/v1/batches", ""},
      {"ListBatches",
       [](C c, X x) {
         // The positional members arrive as status, from, to, limit and after, and the target
         // lists them in alphabetical order instead.
         return statusOf(c.ListBatches(x, {"completed", "2026-01-01", "2026-01-31", 20, "batch_1"}));
       },
       "GET", "/v1/batches?after=batch_1&from=2026-01-01&limit=20&status=completed&to=2026-01-31", ""},
      {"GetBatch", [](C c, X x) { return statusOf(c.GetBatch(x, "batch 1/2")); },
       "GET", "/v1/batches/batch%201%2F2", ""},
      {"BatchSummary", [](C c, X x) { return statusOf(c.BatchSummary(x, "", "")); },
       "GET", "/v1/batches/summary", ""},
      {"BatchSummary from", [](C c, X x) { return statusOf(c.BatchSummary(x, "2026-01-01", "")); },
       "GET", "/v1/batches/summary?from=2026-01-01", ""},

      // Catalogues, datastore, version, release.
      {"ListEngines", [](C c, X x) { return statusOf(c.ListEngines(x)); },
       "GET", "/v1/engines", ""},
      {"ListExamples", [](C c, X x) { return statusOf(c.ListExamples(x)); },
       "GET", "/v1/examples", ""},
      {"GetExample", [](C c, X x) { return statusOf(c.GetExample(x, kName)); },
       "GET", "/v1/examples/" ESCAPED, ""},
      {"Datastore", [](C c, X x) { return statusOf(c.Datastore(x)); },
       "GET", "/v1/datastore", ""},
      {"Version", [](C c, X x) { return statusOf(c.Version(x)); },
       "GET", "/v1/version", ""},
      {"Release", [](C c, X x) { return statusOf(c.Release(x)); },
       "GET", "/download/", ""},
  };
  // The reference stays valid for the rest of the program because the table has static storage.
  return cases;
}
// clang-format on

TEST(ClientEndpoints, EveryOperationSendsItsMethodPathQueryAndBody) {
  TestHttpServer server;
  // Answers all requests in this test, as nothing is queued. The empty object has to decode for
  // every operation in the table, since the loop asserts success. It also names no further page,
  // so a list call has nothing to follow after its first request.
  server.setFallback(Reply{200, {}, "{}"});
  // The extra slash on the base address checks the joining of paths: the expected targets start
  // with a single slash, so it must not be doubled. No row supplies an idempotency key, so a key
  // on a keyed row comes from the client. Retries are enabled to show that a successful call is
  // still sent once.
  auto client = New(server.url() + "/", "tok", {WithRetries(2), WithAutoIdempotency()});
  // Fatal on failure, because the loop dereferences the result and then the client it holds.
  ASSERT_TRUE(client);

  for (const Case &c : catalogue()) {
    // Adds the row's label to any failure below; without it, all rows would report the same source
    // lines.
    SCOPED_TRACE(c.label);
    // The server's record grows over the whole loop, so the count is taken before the call to tell
    // this row's request from earlier ones.
    const std::size_t before = server.requestCount();
    const Status status = c.invoke(**client, Context());
    // A failed call ends the whole test and skips the remaining rows, while the EXPECT checks
    // further down let the loop go on and report several mismatches in one run.
    ASSERT_TRUE(status) << status.error().message();
    const auto requests = server.requests();
    // Exactly one new request rules out a retry or a second page. It also guarantees that back()
    // below has an element and that it belongs to this row.
    ASSERT_EQ(requests.size(), before + 1);
    // Refers into the local list fetched above, so that list has to outlive the checks.
    const auto &request = requests.back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.body);
    // A missing header reads as an empty string, which is what a row without a body expects.
    EXPECT_EQ(request.header("Content-Type").value_or(""),
              c.body.empty() ? "" : "application/json");
    // Checked in both directions: a keyed row needs the header, and the others must lack it even
    // though automatic keys are switched on for this client.
    EXPECT_EQ(request.hasHeader("Idempotency-Key"), c.keyed);
    // The token given to New must be on each request, the SSO and release calls included.
    EXPECT_EQ(request.header("Authorization").value_or(""), "Bearer tok");
  }
}

// Feeds one queued reply to each call, to show which replies decode, which are errors and which
// are not read. The calls must keep the order of the queue, because a call added or moved would
// shift the replies for those after it.
TEST(ClientEndpoints, RepliesDecodeIntoTheirRecords) {
  TestHttpServer server;
  auto client = *New(server.url(), "tok");
  // In order: a record with an unknown member, a reply without content, text that is not JSON,
  // JSON with a wrong type, and a body for a delete.
  server.enqueue({
      Reply{200, {}, R"({"name":"p","future":{"member":1},"status":{"phase":"Running"}})"},
      Reply{204, {}, ""},
      Reply{200, {}, "not json"},
      Reply{200, {}, R"({"name":7})"},
      Reply{200, {}, "ignored: a delete reads no reply"},
  });
  // The "future" member is unknown to the record and must be skipped without an error, so that a
  // server may add members without breaking this client.
  auto placement = client->GetPlacement(Context(), "p");
  ASSERT_TRUE(placement) << placement.error().message();
  EXPECT_EQ(placement->name, "p");
  // The status is optional in the record, so its presence is asserted before the phase is read
  // through it.
  ASSERT_TRUE(placement->status);
  EXPECT_EQ(placement->status->phase, "Running");

  // A 204 without a body counts as success and gives a default record with an empty name, not a
  // decoding error.
  auto empty = client->GetPlacement(Context(), "p");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->name, "");

  // The code is 200 but the body is not JSON. Success therefore needs a readable body as well as a
  // good status code.
  EXPECT_FALSE(client->GetPlacement(Context(), "p"));
  // Valid JSON this time, but the name is the number 7 where the record holds a string. It is
  // reported as an error and not converted to "7".
  EXPECT_FALSE(client->GetPlacement(Context(), "p"));
  // This body is not JSON either and would fail a GetPlacement, yet the delete succeeds because
  // the status code alone decides.
  EXPECT_TRUE(client->DeletePlacement(Context(), "p"));
}

// SSOInfo has two layers: the outer result says whether the question was answered, the inner
// optional whether single sign-on exists. A 404 is an answer, success with an empty optional,
// while other error codes stay errors. Replies are again used up in call order.
TEST(ClientEndpoints, SSOInfoTreatsNotFoundAsNoSingleSignOn) {
  TestHttpServer server;
  auto client = *New(server.url(), "");
  // The 404 comes in two forms, plain text and the JSON error format, because the status code has
  // to be enough whatever the body looks like.
  server.enqueue({
      Reply{404, {}, "404 page not found\n"},
      Reply{404, {}, R"({"error":"no sso","code":"not_found"})"},
      Reply{200, {}, R"({"issuer":"https://id.example","clientID":"vantor"})"},
      Reply{500, {}, R"({"error":"broken"})"},
      Reply{401, {}, ""},
  });
  // Takes both 404 replies, which must give the same outcome.
  for (int i = 0; i < 2; ++i) {
    auto none = client->SSOInfo(Context());
    ASSERT_TRUE(none) << none.error().message();
    // The arrow reaches the optional inside the result, so this checks for an absent value and not
    // for a failed call.
    EXPECT_FALSE(none->has_value());
  }
  auto info = client->SSOInfo(Context());
  ASSERT_TRUE(info) << info.error().message();
  // Needed before the double dereference below, which would be undefined on an empty optional.
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->issuer, "https://id.example");
  EXPECT_EQ((*info)->clientID, "vantor");

  // The message joins the error text of the body with the status code. It also shows that this
  // client, built without options, does not repeat the request: a second attempt would take the
  // queued 401 and report that instead.
  auto broken = client->SSOInfo(Context());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "broken (HTTP 500)");
  // With no body to quote, the message falls back to the status code alone, without the brackets
  // used above.
  auto unauthorized = client->SSOInfo(Context());
  ASSERT_FALSE(unauthorized);
  EXPECT_EQ(unauthorized.error().message(), "HTTP 401");
}

} // namespace
} // namespace vantor::client
