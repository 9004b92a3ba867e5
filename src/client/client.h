// The API client: one request pipeline (retries, idempotency keys, error mapping, version
// header, debug log) that every endpoint method goes through.
#pragma once

#include "apitypes/fields.h"
#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/timefmt.h"
#include "client/page.h"
#include "client/report_options.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::http {
class StreamedResponse;
} // namespace vantor::http

// The records of the endpoint methods; include the apitypes header of the records you use.
namespace vantor::apitypes {
template <class T> struct Page;
struct Adapter;
struct AdapterDryRunResult;
struct Agent;
struct AgentDryRunResult;
struct ApiKey;
struct ApiKeyCreateRequest;
struct ApiKeyCreated;
struct ApiKeyRotateResult;
struct Batch;
struct BatchList;
struct BatchSummary;
struct CLIRelease;
struct ControlToken;
struct ControlTokenCreateRequest;
struct ControlTokenCreated;
struct ControlTokenRotateResult;
struct DatastoreInfo;
struct Domain;
struct DryRunResult;
struct EngineList;
struct Example;
struct ExampleList;
struct FlavorList;
struct GPUClassList;
struct GPUSlotList;
struct HistoryList;
struct HistoryQuery;
struct ModelCopy;
struct ModelImport;
struct ModelList;
struct ModelStore;
struct Placement;
struct PlacementPatch;
struct Pod;
struct PodMetrics;
struct PricingInfo;
struct RegisteredModel;
struct Reservation;
struct SSOExchangeRequest;
struct SSOExchangeResponse;
struct SSOInfo;
struct StorageCredential;
struct TrainingDryRunResult;
struct TrainingJob;
struct UsageReport;
struct WorkspaceAccess;
struct WorkspaceAdminKey;
struct WorkspaceInfo;
struct WorkspaceSecret;
} // namespace vantor::apitypes

namespace vantor::client {

struct ErrorDetail {
  std::string field;
  std::string reason;
  std::string message;
};
VANTOR_FIELDS(ErrorDetail, (field, "field", kOmitEmpty), (reason, "reason", kOmitEmpty),
              (message, "message", kOmitEmpty))

struct NoCapacity {
  std::string flavor;
  std::int32_t replicas = 0;
  std::string reason;
  std::optional<Timestamp> nextStart;
  std::string slotsPath;
};
VANTOR_FIELDS(NoCapacity, (flavor, "flavor", kAlways), (replicas, "replicas", kAlways),
              (reason, "reason", kOmitEmpty), (nextStart, "nextStart", kOmitEmpty),
              (slotsPath, "slotsPath", kOmitEmpty))

// The payload of every error for a reply with status 400 or higher. Its message is
// "%s (HTTP %d)" (message, status) or "HTTP %d". Its field list is the JSON body of an error
// reply (the status is not part of it).
struct ApiError {
  int statusCode = 0;
  std::string message;
  std::string code;
  std::string requestId;
  std::vector<ErrorDetail> details;
  std::optional<NoCapacity> noCapacity;

  std::string text() const;
  Error toError() const;
};
VANTOR_FIELDS(ApiError, (message, "error", kAlways), (code, "code", kOmitEmpty),
              (requestId, "requestId", kOmitEmpty), (details, "details", kOmitEmpty),
              (noCapacity, "noCapacity", kOmitEmpty))

// The ApiError an error is or wraps, or null.
const ApiError *asError(const Error &e);
// Its status, or 0.
int statusCode(const Error &e);
bool isNotFound(const Error &e);

// A call context that carries `key` as the idempotency key of the creates made with it.
Context withIdempotencyKey(const Context &ctx, std::string key);
// The key the context carries, or the empty string.
std::string idempotencyKeyFrom(const Context &ctx);
// 16 random bytes from the system's secure source as 32 lower-case hex digits. Error: "making an
// idempotency key: no random bytes from the system: <reason>".
Result<std::string> newIdempotencyKey();

// True for POSTs that create: "/v1/<collection>" (lower-case letters and hyphens) or
// "/v1/models/import", compared without the query.
bool isCreatePath(std::string_view path);
// The wait before attempt i (i >= 1): 500 ms doubled i-1 times, at most 8 s.
std::chrono::milliseconds retryDelay(int attempt);

struct VersionInfo {
  std::string version;
  std::string apiVersion;
};
VANTOR_FIELDS(VersionInfo, (version, "version", kAlways), (apiVersion, "apiVersion", kAlways))

// Receives the server's version header; may be called from any thread.
using VersionCallback = std::function<void(const std::string &)>;

// Options applied by `New` in the order given.
struct Options {
  int retries = 0;               // WithRetries(n): set when n > 0
  std::ostream *debug = nullptr; // WithDebugLog(w)
  bool autoIdempotency = false;  // WithAutoIdempotency
  VersionCallback onVersion;     // OnServerVersion
};
using Option = std::function<void(Options &)>;
Option WithRetries(int n);
// Lines are written whole under a lock, so one writer may serve several clients and threads.
Option WithDebugLog(std::ostream &w);
Option WithAutoIdempotency();
Option OnServerVersion(VersionCallback callback);

class Client;
class WsConn;
class Tunnel;
struct ExecOptions;
struct ExecIO;
using ClientPtr = std::shared_ptr<const Client>;

// Builds a client for `server` ("no server configured - run 'vantor login' or pass --server",
// "invalid server URL %q").
Result<ClientPtr> New(std::string_view server, std::string token,
                      const std::vector<Option> &options = {});

class Client {
public:
  // Immutable after New; safe to share between threads.
  std::string Server() const;
  // A copy of this client that reports server versions to `callback`.
  ClientPtr OnServerVersion(VersionCallback callback) const;

  Result<VersionInfo> Version(const Context &ctx) const;

  // The request pipeline. `body` is JSON to send (none: no body); `target` receives the decoded
  // reply when given and the body is not empty.
  Status doRequest(const Context &ctx, std::string_view method, std::string_view path,
                   const nlohmann::ordered_json *body, nlohmann::ordered_json *target) const;
  // The same pipeline, handing over the reply body as text (empty for an empty body), so that
  // records can be read straight from it.
  Status doRequestText(const Context &ctx, std::string_view method, std::string_view path,
                       const nlohmann::ordered_json *body, std::string *replyText) const;

  // An open GET reply with no total time limit (a followed log stream); error replies become
  // ApiError after reading at most 1 MiB of their body.
  Result<std::unique_ptr<http::StreamedResponse>> streamGet(const Context &ctx,
                                                            std::string_view path) const;

  // A WebSocket URL on the API server: the base URL with ws/wss for http/https, `path` after
  // its path and `query` sorted by key.
  std::string wsURL(std::string_view path,
                    const std::map<std::string, std::vector<std::string>> &query) const;
  // Opens a WebSocket session with the client's token on the same transport as the REST calls.
  // A refusal with status 400 or higher becomes the ApiError of its reply.
  Result<std::shared_ptr<WsConn>>
  dialSession(const Context &ctx, std::string_view path,
              const std::map<std::string, std::vector<std::string>> &query) const;

  // ---- Endpoint methods ----
  // Every one takes the call context first and goes through doRequest. A {name}, {id} or
  // {host} is sent as one escaped path segment. "List<Collection>" reads every page (pages of
  // 100); "List<Collection>Page" reads the one page that `options` asks for. Methods without a
  // record to return read no reply body.

  // Placements.
  Result<std::vector<apitypes::Placement>> ListPlacements(const Context &ctx) const;
  Result<apitypes::Page<apitypes::Placement>> ListPlacementsPage(const Context &ctx,
                                                                 const ListOptions &options) const;
  Result<apitypes::Placement> GetPlacement(const Context &ctx, std::string_view name) const;
  // Asks the registry whether the tag now names a new image (status.imageUpdate); changes
  // nothing.
  Result<apitypes::Placement> CheckPlacementImage(const Context &ctx, std::string_view name) const;
  Result<apitypes::Placement> CreatePlacement(const Context &ctx,
                                              const apitypes::Placement &placement) const;
  // Validates and renders the order; creates nothing.
  Result<apitypes::DryRunResult> DryRunPlacement(const Context &ctx,
                                                 const apitypes::Placement &placement) const;
  Result<apitypes::Placement> UpdatePlacement(const Context &ctx, std::string_view name,
                                              const apitypes::PlacementPatch &patch) const;
  // Updates whose patch carries only the desired state ("Suspended" / "Running").
  Result<apitypes::Placement> SuspendPlacement(const Context &ctx, std::string_view name) const;
  Result<apitypes::Placement> ResumePlacement(const Context &ctx, std::string_view name) const;
  Result<apitypes::Placement> RestartPlacement(const Context &ctx, std::string_view name) const;
  // Back to status.previousImage.
  Result<apitypes::Placement> RollbackPlacement(const Context &ctx, std::string_view name) const;
  Status DeletePlacement(const Context &ctx, std::string_view name) const;

  // Pods.
  Result<std::vector<apitypes::Pod>> ListPods(const Context &ctx,
                                              const PodListOptions &selectors) const;
  // The selectors and the page's filters travel in one query (mergeFilters).
  Result<apitypes::Page<apitypes::Pod>> ListPodsPage(const Context &ctx,
                                                     const PodListOptions &selectors,
                                                     const ListOptions &options) const;
  // Current values.
  Result<apitypes::PodMetrics> PodMetrics(const Context &ctx, std::string_view name) const;
  // With history over `window` (sent as 1h0m0s); a window of 0 or less is PodMetrics.
  Result<apitypes::PodMetrics> PodMetricsWindow(const Context &ctx, std::string_view name,
                                                Duration window) const;

  // Log streams (client/log_stream.h): streamGet replies without a time limit, never retried.
  // GET /v1/pods/{name}/logs
  Result<class LogStream> StreamPodLogs(const Context &ctx, std::string_view pod,
                                        const struct PodLogOptions &options) const;
  // GET /v1/model-placements/{name}/logs: the newest engine pod, or the kept snapshot.
  Result<LogStream> StreamPlacementLogs(const Context &ctx, std::string_view name,
                                        const struct PlacementLogOptions &options) const;
  // GET /v1/training-jobs/{name}/logs: the newest worker, or where the log was persisted.
  Result<LogStream> StreamTrainingLog(const Context &ctx, std::string_view name,
                                      const PodLogOptions &options) const;
  // The same with only follow and tail, as the bare body.
  Result<std::unique_ptr<http::StreamedResponse>> StreamTrainingLogs(const Context &ctx,
                                                                     std::string_view name,
                                                                     bool follow,
                                                                     std::int64_t tail) const;

  // Training jobs.
  Result<std::vector<apitypes::TrainingJob>> ListTrainingJobs(const Context &ctx) const;
  Result<apitypes::Page<apitypes::TrainingJob>>
  ListTrainingJobsPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::TrainingJob> GetTrainingJob(const Context &ctx, std::string_view name) const;
  Result<apitypes::TrainingJob> SubmitTrainingJob(const Context &ctx,
                                                  const apitypes::TrainingJob &job) const;
  Result<apitypes::TrainingDryRunResult> DryRunTrainingJob(const Context &ctx,
                                                           const apitypes::TrainingJob &job) const;
  Status CancelTrainingJob(const Context &ctx, std::string_view name) const;

  // Adapters.
  Result<std::vector<apitypes::Adapter>> ListAdapters(const Context &ctx) const;
  Result<apitypes::Page<apitypes::Adapter>> ListAdaptersPage(const Context &ctx,
                                                             const ListOptions &options) const;
  Result<apitypes::Adapter> GetAdapter(const Context &ctx, std::string_view name) const;
  Result<apitypes::Adapter> CreateAdapter(const Context &ctx,
                                          const apitypes::Adapter &adapter) const;
  Result<apitypes::AdapterDryRunResult> DryRunAdapter(const Context &ctx,
                                                      const apitypes::Adapter &adapter) const;
  Status DeleteAdapter(const Context &ctx, std::string_view name) const;

  // Agents.
  Result<std::vector<apitypes::Agent>> ListAgents(const Context &ctx) const;
  Result<apitypes::Page<apitypes::Agent>> ListAgentsPage(const Context &ctx,
                                                         const ListOptions &options) const;
  Result<apitypes::Agent> GetAgent(const Context &ctx, std::string_view name) const;
  Result<apitypes::Agent> CreateAgent(const Context &ctx, const apitypes::Agent &agent) const;
  Result<apitypes::AgentDryRunResult> DryRunAgent(const Context &ctx,
                                                  const apitypes::Agent &agent) const;
  Status DeleteAgent(const Context &ctx, std::string_view name) const;

  // Models: the catalogue (one reply) and the tenant's own models.
  Result<apitypes::ModelList> ListModels(const Context &ctx) const;
  Result<std::vector<apitypes::RegisteredModel>> ListOwnModels(const Context &ctx) const;
  Result<apitypes::Page<apitypes::RegisteredModel>>
  ListOwnModelsPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::RegisteredModel> ImportModel(const Context &ctx,
                                                const apitypes::ModelImport &request) const;
  Result<apitypes::RegisteredModel> RegisterModel(const Context &ctx,
                                                  const apitypes::ModelImport &request) const;
  Result<apitypes::RegisteredModel> GetOwnModel(const Context &ctx, std::string_view name) const;
  Result<apitypes::RegisteredModel> SetModelRevision(const Context &ctx, std::string_view name,
                                                     std::string_view revision) const;
  Result<apitypes::RegisteredModel> CopyModel(const Context &ctx, std::string_view name,
                                              const apitypes::ModelCopy &request) const;
  Status DeleteOwnModel(const Context &ctx, std::string_view name) const;

  // Model stores.
  Result<std::vector<apitypes::ModelStore>> ListModelStores(const Context &ctx) const;
  Result<apitypes::Page<apitypes::ModelStore>>
  ListModelStoresPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::ModelStore> GetModelStore(const Context &ctx, std::string_view name) const;
  Result<apitypes::ModelStore> CreateModelStore(const Context &ctx,
                                                const apitypes::ModelStore &store) const;
  Status DeleteModelStore(const Context &ctx, std::string_view name) const;

  // Reservations (rooms).
  Result<std::vector<apitypes::Reservation>> ListReservations(const Context &ctx) const;
  Result<apitypes::Page<apitypes::Reservation>>
  ListReservationsPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::Reservation> GetReservation(const Context &ctx, std::string_view name) const;
  Result<apitypes::Reservation> CreateReservation(const Context &ctx,
                                                  const apitypes::Reservation &room) const;
  // Cards, budget and price of the room; books nothing.
  Result<apitypes::Reservation> DryRunReservation(const Context &ctx,
                                                  const apitypes::Reservation &room) const;
  // Forced: ends the room although orders run in it (they are released).
  Status DeleteReservation(const Context &ctx, std::string_view name, bool force) const;

  // Flavors, GPU classes, prices.
  Result<apitypes::FlavorList> ListFlavors(const Context &ctx) const;
  Result<apitypes::GPUSlotList> FlavorSlots(const Context &ctx, std::string_view flavor, int hours,
                                            bool sameFabricDomain) const;
  Result<apitypes::GPUClassList> ListGPUClasses(const Context &ctx) const;
  Result<apitypes::GPUSlotList> GPUClassSlots(const Context &ctx, std::string_view gpuClass,
                                              int units, int hours, bool sameFabricDomain) const;
  Result<apitypes::PricingInfo> Pricing(const Context &ctx) const;

  // API keys.
  Result<std::vector<apitypes::ApiKey>> ListKeys(const Context &ctx) const;
  Result<apitypes::Page<apitypes::ApiKey>> ListKeysPage(const Context &ctx,
                                                        const ListOptions &options) const;
  Result<apitypes::ApiKeyCreated> CreateKey(const Context &ctx,
                                            const apitypes::ApiKeyCreateRequest &request) const;
  Result<apitypes::ApiKeyRotateResult> RotateKey(const Context &ctx, std::string_view name) const;
  Status DeleteKey(const Context &ctx, std::string_view name) const;

  // Control tokens.
  Result<std::vector<apitypes::ControlToken>> ListControlTokens(const Context &ctx) const;
  Result<apitypes::Page<apitypes::ControlToken>>
  ListControlTokensPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::ControlTokenCreated>
  CreateControlToken(const Context &ctx, const apitypes::ControlTokenCreateRequest &request) const;
  Result<apitypes::ControlTokenRotateResult> RotateControlToken(const Context &ctx,
                                                                std::string_view name) const;
  Status DeleteControlToken(const Context &ctx, std::string_view name) const;

  // Storage credentials.
  Result<std::vector<apitypes::StorageCredential>> ListCredentials(const Context &ctx) const;
  Result<apitypes::Page<apitypes::StorageCredential>>
  ListCredentialsPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::StorageCredential> GetCredential(const Context &ctx,
                                                    std::string_view name) const;
  Result<apitypes::StorageCredential>
  CreateCredential(const Context &ctx, const apitypes::StorageCredential &credential) const;
  Status DeleteCredential(const Context &ctx, std::string_view name) const;

  // Workspace secrets (the server answers with keys only, never values).
  Result<std::vector<apitypes::WorkspaceSecret>> ListSecrets(const Context &ctx) const;
  Result<apitypes::Page<apitypes::WorkspaceSecret>>
  ListSecretsPage(const Context &ctx, const ListOptions &options) const;
  Result<apitypes::WorkspaceSecret> GetSecret(const Context &ctx, std::string_view name) const;
  // Creates or replaces.
  Result<apitypes::WorkspaceSecret> PutSecret(const Context &ctx, std::string_view name,
                                              const apitypes::WorkspaceSecret &secret) const;
  Status DeleteSecret(const Context &ctx, std::string_view name) const;

  // Interactive sessions (client/exec.h, client/tunnel.h).
  // WebSocket /v1/pods/{name}/exec: runs one command; the result is its exit code.
  Result<int> ExecPod(const Context &ctx, std::string_view pod, const ExecOptions &options,
                      const ExecIO &io) const;
  // WebSocket /v1/pods/{name}/tunnel?port=PORT: a byte pipe; `ctx` bounds only the opening.
  Result<std::shared_ptr<Tunnel>> TunnelPod(const Context &ctx, std::string_view pod,
                                            int port) const;

  // Custom domains; every host is normalised (normalizeDomainHost) before it is sent.
  Result<std::vector<apitypes::Domain>> ListDomains(const Context &ctx) const;
  Result<apitypes::Domain> GetDomain(const Context &ctx, std::string_view host) const;
  // Sends only the host and the products of `domain`.
  Result<apitypes::Domain> BindDomain(const Context &ctx, const apitypes::Domain &domain) const;
  Status UnbindDomain(const Context &ctx, std::string_view host) const;

  // Workspace and its network allowlist.
  Result<apitypes::WorkspaceInfo> Workspace(const Context &ctx) const;
  Result<apitypes::WorkspaceAdminKey> WorkspaceAdminKey(const Context &ctx) const;
  Result<apitypes::WorkspaceAccess> WorkspaceAccess(const Context &ctx) const;
  Result<apitypes::WorkspaceAccess>
  SetWorkspaceAccess(const Context &ctx, const apitypes::WorkspaceAccess &access) const;

  // Single sign-on. A server that answers 404 offers none: no record and no error.
  Result<std::optional<apitypes::SSOInfo>> SSOInfo(const Context &ctx) const;
  Result<apitypes::SSOExchangeResponse>
  ExchangeSSOToken(const Context &ctx, const apitypes::SSOExchangeRequest &request) const;

  // Usage, history and batches.
  // The usage report without GPU-hour axes.
  Result<apitypes::UsageReport> Usage(const Context &ctx, std::string_view from,
                                      std::string_view to, std::string_view groupBy,
                                      std::string_view tenant) const;
  Result<apitypes::UsageReport> UsageWithOptions(const Context &ctx,
                                                 const UsageOptions &options) const;
  Result<apitypes::HistoryList> History(const Context &ctx,
                                        const apitypes::HistoryQuery &query) const;
  // One page; the next one is asked for with `after` set to the reply's lastId.
  Result<apitypes::BatchList> ListBatches(const Context &ctx,
                                          const BatchListOptions &options) const;
  Result<apitypes::Batch> GetBatch(const Context &ctx, std::string_view id) const;
  Result<apitypes::BatchSummary> BatchSummary(const Context &ctx, std::string_view from,
                                              std::string_view to) const;

  // Catalogues, the datastore and the self-update release.
  Result<apitypes::EngineList> ListEngines(const Context &ctx) const;
  Result<apitypes::ExampleList> ListExamples(const Context &ctx) const;
  Result<apitypes::Example> GetExample(const Context &ctx, std::string_view name) const;
  Result<apitypes::DatastoreInfo> Datastore(const Context &ctx) const;
  // GET /download/ (outside /v1): the build the server hands out.
  Result<apitypes::CLIRelease> Release(const Context &ctx) const;

  // Implementation detail of New.
  struct Private;
  explicit Client(std::shared_ptr<const Private> p);

private:
  std::shared_ptr<const Private> p_;
};

} // namespace vantor::client
