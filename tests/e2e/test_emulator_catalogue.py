"""The emulator serves every route of the REST catalogue with the records the client expects.

Shapes are checked against the record tables written out below (always-written keys, optional
keys, nested records), independently of the emulator's code. No vantor binary is needed.
"""
import datetime as dt
import json
import re
import urllib.parse

import pytest

from test_emulator import call


class Shape:
    """A record: keys always written, keys that may be left out, and records nested in it."""

    def __init__(self, always, optional="", **nested):
        self.always = set(always.split())
        self.optional = set(optional.split())
        self.nested = nested


SHAPES = {
    "Placement": Shape(
        "name",
        "model servedName runtime serving replicas flavor reservation sizes resources gpuClass "
        "units sameFabricDomain schedule command teams visibility owner startupDeadlineSeconds "
        "waitForCapacity labels desiredState profile idlePolicy externalRef gatewayModel status "
        "createdAt",
        serving="Serving",
        resources="PlacementResources",
        status="PlacementStatus",
    ),
    "Serving": Shape(
        "image",
        "imageTag imagePolicy command args env secretRefs endpoint expose workspace health "
        "modelMountPath metrics routing adapters",
    ),
    "PlacementResources": Shape(
        "flavor gpuClass cardCount memoryGiB computeShare chargeFraction",
        "allocationMode gpus cpu memory",
    ),
    "PlacementStatus": Shape(
        "",
        "phase reservation inferenceService message workspace exposeURL idle gatewayURL timeline "
        "runningImages imagePullFailed imageUpdate previousImage previousImageTag download "
        "warnings",
        timeline="PlacementTimeline",
        imageUpdate="ImageUpdate",
    ),
    "PlacementTimeline": Shape("", "reservedAt runningAt restartedAt failedAt releasedAt"),
    "ImageUpdate": Shape("tag current available checkedAt", "latest error"),
    "DryRunResult": Shape("placement rendered", placement="Placement"),
    "Pod": Shape(
        "name owner",
        "role phase ready restarts message terminating createdAt containers gpu",
        owner="PodOwner",
        gpu="[PodGPU]",
    ),
    "PodOwner": Shape("kind name"),
    "PodGPU": Shape(
        "card bookedMemoryMiB",
        "bookedComputeShare usedMemoryMiB cardMemoryMiB shared computePercent",
    ),
    "PodMetrics": Shape(
        "pod owner sources",
        "phase takenAt gpus cpu memory network volumes history",
        owner="PodOwner",
        gpus="[PodGPU]",
        cpu="PodCPU",
        memory="PodMemory",
        network="PodNetwork",
        history="PodMetricsHistory",
        sources="[MetricSource]",
    ),
    "PodCPU": Shape("", "usedMilliCores requestMilliCores limitMilliCores"),
    "PodMemory": Shape("", "usedMiB requestMiB limitMiB"),
    "PodNetwork": Shape("", "rxBytesPerSecond txBytesPerSecond windowSeconds"),
    "MetricSource": Shape("name state", "message takenAt"),
    "PodMetricsHistory": Shape("start windowSeconds stepSeconds series", series="[MetricSeries]"),
    "MetricSeries": Shape("key unit values"),
    "TrainingJob": Shape(
        "name baseModel data output",
        "class workers container timeout flavor reservation sizes resources gpuClass units "
        "sameFabricDomain dataStore publish schedule training canary status createdAt",
        data="S3Ref",
        output="S3Ref",
        resources="PlacementResources",
    ),
    "S3Ref": Shape("bucket key", "endpoint"),
    "TrainingDryRunResult": Shape("trainingJob rendered", trainingJob="TrainingJob"),
    "Adapter": Shape(
        "name placementRef",
        "trainingJobRef s3 model store scale canary status createdAt",
    ),
    "AdapterDryRunResult": Shape("adapter rendered", adapter="Adapter"),
    "Agent": Shape("name model", "approvals memory endpointModel status createdAt"),
    "AgentDryRunResult": Shape("agent rendered", agent="Agent"),
    "Model": Shape(
        "name",
        "mode runtime baseModel size modelCard adapter supportsVision pricing priceSource "
        "visibility source phase revision offered offers location contextTokens maxOutputTokens "
        "modalities tools deprecation",
    ),
    "ModelList": Shape("items", items="[Model]"),
    "RegisteredModel": Shape(
        "name ref mode",
        "origin store path credential files engine flavor visibility owner phase message "
        "requestedRevision revision format sizeBytes fileCount importedBytes flavors warnings "
        "revisions createdAt readyAt deletedAt trainingJob originAvailable originMessage "
        "publications",
        revisions="[ModelRevisionInfo]",
        publications="[PublishResult]",
    ),
    "ModelRevisionInfo": Shape("revision", "requested digest sizeBytes fileCount cached readyAt"),
    "PublishResult": Shape("store path state", "revision reason message publishedAt"),
    "ModelStore": Shape(
        "name type",
        "credential s3 owner phase message capabilities createdAt",
        capabilities="StoreCapabilities",
    ),
    "StoreCapabilities": Shape("read write list immutableRevision"),
    "Reservation": Shape("name flavor", "schedule status createdAt", status="ReservationStatus"),
    "ReservationStatus": Shape(
        "",
        "phase message resources cards budget payloads eurPerHour reservedAt releasedAt "
        "costSoFarEUR",
        resources="PlacementResources",
        cards="[RoomCard]",
        budget="RoomBudget",
        payloads="[RoomPayload]",
    ),
    "RoomCard": Shape("index", "device"),
    "RoomBudget": Shape(
        "gpuMemoryGiB computeShare cpu memory",
        gpuMemoryGiB="RoomDimension",
        computeShare="RoomDimension",
        cpu="RoomDimension",
        memory="RoomDimension",
    ),
    "RoomDimension": Shape("total used free"),
    "RoomPayload": Shape("kind name admitted memoryGiB computeShare", "cards cpu memory message"),
    "Flavor": Shape(
        "name gpuClass cardCount memoryGiB computeShare chargeFraction",
        "gpus eurPerHour visibility description available",
    ),
    "FlavorList": Shape("items", "takenAt", items="[Flavor]"),
    "GPUClass": Shape("name supply sellableFree surplusFree", "eurPerHour"),
    "GPUClassList": Shape("items", "takenAt", items="[GPUClass]"),
    "GPUSlotList": Shape("class units hours items", "flavor", items="[GPUSlot]"),
    "GPUSlot": Shape("start end"),
    "PricingInfo": Shape(
        "currency models flavors gpuClasses",
        "billingRule minSliceGiB",
        models="[Model]",
        flavors="[Flavor]",
        gpuClasses="[GPUClassPrice]",
    ),
    "GPUClassPrice": Shape("name eurPerHour", "memoryGiB note"),
    "ApiKey": Shape(
        "name rotation",
        "subject account team expiresAt limits models status createdAt",
        status="ApiKeyStatus",
    ),
    "ApiKeyStatus": Shape(
        "",
        "phase message fingerprint previousFingerprint rotatedAt gateway gatewayURL models usage "
        "limitReached controlTokenRef",
    ),
    "ApiKeyCreated": Shape(
        "name", "subject account team gatewayKey gatewayURL fingerprint token"
    ),
    "ApiKeyRotateResult": Shape(
        "name gatewayKey fingerprint rotation", "gatewayURL previousFingerprint token"
    ),
    "ControlToken": Shape(
        "name rotation",
        "subject account permissions expiresAt observe status createdAt",
        status="ControlTokenStatus",
    ),
    "ControlTokenStatus": Shape(
        "", "phase message fingerprint previousFingerprint rotatedAt permissions"
    ),
    "ControlTokenCreated": Shape("name token", "subject account permissions fingerprint"),
    "ControlTokenRotateResult": Shape("name token fingerprint rotation", "previousFingerprint"),
    # Replies never carry the values of a secret, so "data" is not among the keys here.
    "WorkspaceSecret": Shape("name", "kind keys owner createdAt updatedAt usedBy"),
    # Nor the secret part of a storage credential.
    "StorageCredential": Shape(
        "name type", "accessKeyId owner phase message fingerprint createdAt"
    ),
    "Domain": Shape(
        "host verified",
        "products target records verifiedAt checkedAt hosts problem note",
    ),
    "WorkspaceAccess": Shape("sourceRanges callerAllowed", "revision publicPaths caller"),
    "WorkspaceInfo": Shape(
        "tenant adminIdentity", "teamAlias gatewayURL managementURL adminUserId"
    ),
    "WorkspaceAdminKey": Shape("managementURL userId apiKey"),
    "UsageReport": Shape(
        "from to totals rows",
        "tenant through gpuHours",
        totals="UsageTotals",
        rows="[UsageRow]",
        gpuHours="GPUHoursReport",
    ),
    "UsageTotals": Shape(
        "requests promptTokens completionTokens costEUR",
        "failedRequests kvReroutes kvLostTokens",
    ),
    "UsageRow": Shape(
        "requests promptTokens completionTokens costEUR",
        "tenant model day keyAlias status unit quantity failedRequests kvReroutes kvLostTokens",
    ),
    "GPUHoursReport": Shape(
        "totals rows", "through error", totals="GPUHoursTotals", rows="[GPUHoursRow]"
    ),
    "GPUHoursTotals": Shape("seconds hours segments"),
    "GPUHoursRow": Shape(
        "replicas seconds hours segments", "tenant flavor day product order gpus open"
    ),
    "HistoryList": Shape("items since", items="[HistoryEvent]"),
    "HistoryEvent": Shape(
        "at actorKind verb kind name",
        "actorSubject actorIP userAgent tenant generation phase diff result requestID message",
    ),
    "Batch": Shape(
        "id status requestCounts",
        "endpoint completionWindow inputFileId outputFileId errorFileId metadata createdAt "
        "inProgressAt finalizingAt completedAt failedAt expiredAt cancelledAt expiresAt "
        "waitSeconds durationSeconds requestsPerSecond usage costEUR costNote",
    ),
    "BatchList": Shape("items hasMore", "lastId", items="[Batch]"),
    "BatchSummary": Shape(
        "from to jobs byStatus requests",
        "meanDurationSeconds waitP50Seconds waitP95Seconds tokens costEUR ledgerThrough notes",
    ),
    "SSOInfo": Shape(
        "issuer clientID deviceAuthorizationEndpoint tokenEndpoint",
        "tenant displayName providers",
    ),
    "SSOExchangeResponse": Shape("token tenant subject expiresAt"),
    "VersionInfo": Shape("version apiVersion"),
    "CLIRelease": Shape("version artifacts", "checksumsUrl"),
    "EngineList": Shape("items custom", items="[Engine]", custom="CustomImageContract"),
    "Engine": Shape(
        "name image pinned port modelMountPath healthPath",
        "digest command defaultArgs env adapterProtocol gpuVendors formats notes",
    ),
    "CustomImageContract": Shape(
        "portField defaultPort modelMountPath healthPathField defaultHealthPath env registries",
        "notes",
    ),
    "ExampleList": Shape("items", items="[Example]"),
    "Example": Shape(
        "name description model flavor serving provenance",
        "replicas",
        serving="Serving",
        provenance="ExampleProvenance",
    ),
    "ExampleProvenance": Shape(
        "kind measuredAt method hardware cards engine path replicas loadProfile source "
        "measurements",
        "engineVersion modelRevision notes",
        measurements="[ExampleMeasurement]",
    ),
    "ExampleMeasurement": Shape(
        "contextTokens concurrency decodeTokensPerSecond", "ttftMilliseconds"
    ),
    "DatastoreInfo": Shape("endpoint bucket accessKey secretKey", "region"),
}


def page_of(record):
    return Shape("items", "nextCursor hasMore", items=f"[{record}]")


def shape_problems(value, shape_name, where="$"):
    """What is wrong with a value as the record shape_name ("[X]" for a list of X)."""
    if isinstance(shape_name, str) and shape_name.startswith("["):
        if not isinstance(value, list):
            return [f"{where}: expected a list, got {value!r}"]
        inner = shape_name[1:-1]
        return [
            problem
            for i, item in enumerate(value)
            for problem in shape_problems(item, inner, f"{where}[{i}]")
        ]
    shape = SHAPES[shape_name] if isinstance(shape_name, str) else shape_name
    if not isinstance(value, dict):
        return [f"{where}: expected a {shape_name} object, got {value!r}"]
    problems = [f"{where}: missing {k!r}" for k in sorted(shape.always - set(value))]
    unknown = set(value) - shape.always - shape.optional
    problems += [f"{where}: unknown {k!r}" for k in sorted(unknown)]
    problems += [
        f"{where}.{k}: empty value {value[k]!r} of an omitted-when-empty key"
        for k in sorted(shape.optional & set(value))
        if value[k] in ("", [], {}, None)
    ]
    for key, nested in shape.nested.items():
        if key in value:
            problems += shape_problems(value[key], nested, f"{where}.{key}")
    return problems


@pytest.fixture
def api(emulator):
    def api_call(method, path, body=None, headers=None):
        return call(emulator.url, method, path, body, headers)

    return api_call


def parse_time(text):
    return dt.datetime.fromisoformat(text.replace("Z", "+00:00"))


def days_ago(days):
    moment = dt.datetime.now(dt.timezone.utc) - dt.timedelta(days=days)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


PLACEMENT = {
    "name": "my-qwen",
    "model": "Qwen/Qwen3.8-27B",
    "flavor": "r9700-1",
    "serving": {"image": "docker.io/rocm/vllm:v0.23.0", "args": ["--max-model-len=32768"]},
}
POD = {
    "name": "my-qwen-0",
    "owner": {"kind": "Placement", "name": "my-qwen"},
    "phase": "Running",
    "ready": "1/1",
    "gpu": [{"card": "gpu-0", "bookedMemoryMiB": 32768}],
}
BATCH = {
    "id": "batch_1",
    "status": "completed",
    "requestCounts": {"total": 10, "completed": 9, "failed": 1},
    "createdAt": days_ago(0),
    "durationSeconds": 120.0,
    "waitSeconds": 4.0,
    "usage": {"inputTokens": 800, "outputTokens": 200, "totalTokens": 1000},
}
SSO = {
    "issuer": "https://id.example",
    "clientID": "vantor-cli",
    "deviceAuthorizationEndpoint": "https://id.example/device",
    "tokenEndpoint": "https://id.example/token",
}
HISTORY_EVENT = {
    "at": days_ago(1),
    "actorKind": "user",
    "verb": "create",
    "kind": "placement",
    "name": "my-qwen",
    "diff": {"z": 1, "a": 2},
}
TRAINING = {"name": "tune", "baseModel": "Qwen/Qwen3.8-27B", "flavor": "r9700-1"}
ADAPTER = {"name": "ad", "placementRef": "my-qwen"}
AGENT = {"name": "ag", "model": "my-qwen"}
REGISTER = {"name": "reg", "store": "hub", "path": "org/reg"}
COPY = {"store": "hub", "path": "copies/mine"}
ROOM = {"name": "room", "flavor": "r9700-2"}
HF_CREDENTIAL = {"name": "hf", "type": "huggingface", "token": "hf_x"}
DOMAIN = {"host": "ai.acme.example", "products": ["chat"]}
ACCESS = {"sourceRanges": ["10.0.0.0/8"], "revision": "1"}
USAGE_ROW = {
    "model": "m",
    "day": "2020-01-02",
    "requests": 1,
    "promptTokens": 5,
    "completionTokens": 7,
    "costEUR": 0.01,
}
GPU_HOURS_ROW = {
    "flavor": "r9700-1",
    "day": "2020-01-02",
    "replicas": 1,
    "seconds": 7200,
    "hours": 2.0,
    "segments": 1,
}
IMPORT = {"name": "mine", "source": "hf://acme/mine@v2", "accessToken": "hf_once"}
STORE = {"name": "hub", "type": "s3", "s3": {"endpoint": "https://s3.example", "bucket": "b"}}

# (method, path, body) -> (status, record shape of the reply or None), run in this order.
P = "/v1/model-placements/my-qwen"
ROUTES = [
    ("POST", "/v1/model-placements", PLACEMENT, 201, "Placement"),
    ("POST", "/v1/model-placements?dryRun=true", dict(PLACEMENT, name="dry"), 200, "DryRunResult"),
    ("GET", "/v1/model-placements", None, 200, page_of("Placement")),
    ("GET", P, None, 200, "Placement"),
    ("GET", P + "?checkImage=true", None, 200, "Placement"),
    ("PATCH", P, {"desiredState": "Suspended", "teams": []}, 200, "Placement"),
    ("PATCH", P, {"serving": {"image": "docker.io/rocm/vllm:v0.24.0"}}, 200, "Placement"),
    ("POST", P + "/restart", None, 200, "Placement"),
    ("POST", P + "/rollback", None, 200, "Placement"),
    ("GET", "/v1/pods?placement=my+qwen", None, 200, page_of("Pod")),
    ("GET", "/v1/pods/my-qwen-0/metrics", None, 200, "PodMetrics"),
    ("GET", "/v1/pods/my-qwen-0/metrics?window=1h0m0s", None, 200, "PodMetrics"),
    ("POST", "/v1/training-jobs", TRAINING, 201, "TrainingJob"),
    ("POST", "/v1/training-jobs?dryRun=true", TRAINING, 200, "TrainingDryRunResult"),
    ("GET", "/v1/training-jobs", None, 200, page_of("TrainingJob")),
    ("GET", "/v1/training-jobs/tune", None, 200, "TrainingJob"),
    ("DELETE", "/v1/training-jobs/tune", None, 204, None),
    ("POST", "/v1/adapters", ADAPTER, 201, "Adapter"),
    ("POST", "/v1/adapters?dryRun=true", ADAPTER, 200, "AdapterDryRunResult"),
    ("GET", "/v1/adapters", None, 200, page_of("Adapter")),
    ("GET", "/v1/adapters/ad", None, 200, "Adapter"),
    ("DELETE", "/v1/adapters/ad", None, 204, None),
    ("POST", "/v1/agents", AGENT, 201, "Agent"),
    ("POST", "/v1/agents?dryRun=true", AGENT, 200, "AgentDryRunResult"),
    ("GET", "/v1/agents", None, 200, page_of("Agent")),
    ("GET", "/v1/agents/ag", None, 200, "Agent"),
    ("DELETE", "/v1/agents/ag", None, 204, None),
    ("GET", "/v1/models", None, 200, "ModelList"),
    ("POST", "/v1/models/import", IMPORT, 201, "RegisteredModel"),
    ("POST", "/v1/models", REGISTER, 201, "RegisteredModel"),
    ("GET", "/v1/models?scope=own", None, 200, page_of("RegisteredModel")),
    ("GET", "/v1/models/own/mine", None, 200, "RegisteredModel"),
    ("PATCH", "/v1/models/own/mine", {"revision": "v3"}, 200, "RegisteredModel"),
    ("POST", "/v1/models/own/mine/copy", COPY, 200, "RegisteredModel"),
    ("DELETE", "/v1/models/own/mine", None, 204, None),
    ("POST", "/v1/model-stores", STORE, 201, "ModelStore"),
    ("GET", "/v1/model-stores", None, 200, page_of("ModelStore")),
    ("GET", "/v1/model-stores/hub", None, 200, "ModelStore"),
    ("DELETE", "/v1/model-stores/hub", None, 204, None),
    ("POST", "/v1/reservations", ROOM, 201, "Reservation"),
    ("POST", "/v1/reservations?dryRun=true", ROOM, 200, "Reservation"),
    ("GET", "/v1/reservations", None, 200, page_of("Reservation")),
    ("GET", "/v1/reservations/room", None, 200, "Reservation"),
    ("DELETE", "/v1/reservations/room", None, 204, None),
    ("GET", "/v1/compute/flavors", None, 200, "FlavorList"),
    ("GET", "/v1/compute/flavors/r9700-1/slots?hours=24", None, 200, "GPUSlotList"),
    ("GET", "/v1/compute/gpu-classes", None, 200, "GPUClassList"),
    (
        "GET",
        "/v1/compute/gpu-classes/r9700/slots?hours=2&sameFabricDomain=true&units=4",
        None,
        200,
        "GPUSlotList",
    ),
    ("GET", "/v1/pricing", None, 200, "PricingInfo"),
    ("POST", "/v1/keys", {"name": "ci/bot", "team": "ml"}, 201, "ApiKeyCreated"),
    ("GET", "/v1/keys", None, 200, page_of("ApiKey")),
    ("POST", "/v1/keys/ci%2Fbot/rotate", None, 200, "ApiKeyRotateResult"),
    ("DELETE", "/v1/keys/ci%2Fbot", None, 204, None),
    ("POST", "/v1/control-tokens", {"name": "deploy"}, 201, "ControlTokenCreated"),
    ("GET", "/v1/control-tokens", None, 200, page_of("ControlToken")),
    ("POST", "/v1/control-tokens/deploy/rotate", None, 200, "ControlTokenRotateResult"),
    ("DELETE", "/v1/control-tokens/deploy", None, 204, None),
    ("POST", "/v1/credentials", HF_CREDENTIAL, 201, "StorageCredential"),
    ("GET", "/v1/credentials", None, 200, page_of("StorageCredential")),
    ("GET", "/v1/credentials/hf", None, 200, "StorageCredential"),
    ("DELETE", "/v1/credentials/hf", None, 204, None),
    ("PUT", "/v1/secrets/db", {"name": "db", "data": {"PASSWORD": "pw"}}, 201, "WorkspaceSecret"),
    ("GET", "/v1/secrets", None, 200, page_of("WorkspaceSecret")),
    ("GET", "/v1/secrets/db", None, 200, "WorkspaceSecret"),
    ("DELETE", "/v1/secrets/db", None, 204, None),
    ("PUT", "/v1/domains/ai.acme.example", DOMAIN, 201, "Domain"),
    ("GET", "/v1/domains", None, 200, page_of("Domain")),
    ("GET", "/v1/domains/ai.acme.example", None, 200, "Domain"),
    ("DELETE", "/v1/domains/ai.acme.example", None, 204, None),
    ("GET", "/v1/workspace", None, 200, "WorkspaceInfo"),
    ("GET", "/v1/workspace/admin-key", None, 200, "WorkspaceAdminKey"),
    ("GET", "/v1/workspace/access", None, 200, "WorkspaceAccess"),
    ("PUT", "/v1/workspace/access", ACCESS, 200, "WorkspaceAccess"),
    ("GET", "/v1/auth/sso", None, 200, "SSOInfo"),
    ("POST", "/v1/auth/exchange", {"accessToken": "idp-token"}, 200, "SSOExchangeResponse"),
    ("GET", "/v1/usage", None, 200, "UsageReport"),
    ("GET", "/v1/usage?from=2020-01-01&gpuGroupBy=flavor&groupBy=model", None, 200, "UsageReport"),
    ("GET", "/v1/history?kind=placement&limit=5", None, 200, "HistoryList"),
    ("GET", "/v1/batches?limit=5&status=completed", None, 200, "BatchList"),
    ("GET", "/v1/batches/summary", None, 200, "BatchSummary"),
    ("GET", "/v1/batches/batch_1", None, 200, "Batch"),
    ("GET", "/v1/engines", None, 200, "EngineList"),
    ("GET", "/v1/examples", None, 200, "ExampleList"),
    ("GET", "/v1/examples/qwen38-27b-q8-llamacpp", None, 200, "Example"),
    ("GET", "/v1/datastore", None, 200, "DatastoreInfo"),
    ("GET", "/v1/version", None, 200, "VersionInfo"),
    ("GET", "/download/", None, 200, "CLIRelease"),
]


def test_every_catalogue_route_answers_with_its_record_shape(emulator, api):
    emulator.seed("pods", [POD])
    emulator.seed("batches", [BATCH])
    emulator.seed("sso", [SSO])
    emulator.seed("history", [HISTORY_EVENT])
    emulator.seed("usage-rows", [USAGE_ROW])
    emulator.seed("gpu-hours-rows", [GPU_HOURS_ROW])
    for method, path, body, status, shape in ROUTES:
        reply = api(method, path, body)
        assert reply.status == status, (method, path, reply.body)
        assert reply.headers["X-Request-Id"]
        if shape is None:
            assert reply.body == b""
        else:
            problems = shape_problems(reply.json, shape)
            assert not problems, f"{method} {path}:\n" + "\n".join(problems)


def test_dry_runs_store_nothing_and_wrap_the_order(emulator, api):
    cases = [
        ("model-placements", {"name": "p", "flavor": "r9700-1"}, "placement"),
        ("training-jobs", {"name": "t", "baseModel": "m"}, "trainingJob"),
        ("adapters", {"name": "a", "placementRef": "p"}, "adapter"),
        ("agents", {"name": "g", "model": "m"}, "agent"),
        ("reservations", {"name": "r", "flavor": "r9700-2"}, None),
    ]
    for collection, order, member in cases:
        reply = api("POST", f"/v1/{collection}?dryRun=true", order)
        assert reply.status == 200, (collection, reply.body)
        record = reply.json[member] if member else reply.json
        assert record["name"] == order["name"]
        if member:
            assert reply.json["rendered"]["metadata"]["name"] == order["name"]
        assert emulator.items(collection) == [], collection
    room = api("POST", "/v1/reservations?dryRun=true", {"name": "r", "flavor": "r9700-2"}).json
    assert [c["index"] for c in room["status"]["cards"]] == [0, 1]
    assert room["status"]["eurPerHour"] == "3.60"
    assert "phase" not in room["status"] and "reservedAt" not in room["status"]


def test_collections_page_with_limit_and_cursor(emulator, api):
    names = [f"agent-{i}" for i in range(5)]
    for name in names:
        assert api("POST", "/v1/agents", {"name": name, "model": "m"}).status == 201
    seen, cursor, sizes = [], "", []
    while True:
        query = "?limit=2" + (f"&cursor={urllib.parse.quote(cursor)}" if cursor else "")
        page = api("GET", "/v1/agents" + query).json
        sizes.append(len(page["items"]))
        seen += [a["name"] for a in page["items"]]
        cursor = page.get("nextCursor", "")
        if not cursor:
            assert "hasMore" not in page
            break
        assert page["hasMore"] is True
    assert (seen, sizes) == (names, [2, 2, 1])

    emulator.seed(
        "pods",
        [
            {"name": "a-0", "owner": {"kind": "Placement", "name": "a"}},
            {"name": "t-0", "owner": {"kind": "TrainingJob", "name": "t"}},
            {"name": "a-1", "owner": {"kind": "Placement", "name": "a"}},
            {"name": "b-0", "owner": {"kind": "Placement", "name": "b"}},
        ],
    )
    selected = [
        ("placement=a", ["a-0", "a-1"]),
        ("training=t", ["t-0"]),
        ("placement=t", []),
        ("placement=a&placement=b", ["a-0", "a-1", "b-0"]),
        ("placement=a&limit=1", ["a-0"]),
    ]
    for query, expected in selected:
        page = api("GET", "/v1/pods?" + query).json
        assert [p["name"] for p in page["items"]] == expected, query


def test_batches_page_with_after_and_last_id(emulator, api):
    batches = [
        dict(BATCH, id=f"b{i}", status="completed", createdAt=days_ago(5 - i)) for i in range(5)
    ]
    batches[2]["status"] = "failed"
    emulator.seed("batches", batches)
    first = api("GET", "/v1/batches?limit=2").json
    assert ([b["id"] for b in first["items"]], first["hasMore"], first["lastId"]) == (
        ["b4", "b3"],
        True,
        "b3",
    )
    rest = api("GET", "/v1/batches?after=b3&limit=5").json
    assert ([b["id"] for b in rest["items"]], rest["hasMore"]) == (["b2", "b1", "b0"], False)
    failed = api("GET", "/v1/batches?status=failed").json
    assert [b["id"] for b in failed["items"]] == ["b2"]
    assert api("GET", "/v1/batches?after=nope").status == 400
    assert api("GET", "/v1/batches/nope").status == 404

    since = (dt.date.today() - dt.timedelta(days=10)).isoformat()
    summary = api("GET", f"/v1/batches/summary?from={since}").json
    assert (summary["jobs"], summary["byStatus"]) == (5, {"completed": 4, "failed": 1})
    assert summary["requests"] == {"total": 50, "completed": 45, "failed": 5}
    assert (summary["tokens"], summary["meanDurationSeconds"]) == (5000, 120.0)


def test_sso_is_404_until_a_provider_is_seeded_and_needs_no_token(emulator_factory):
    emulator = emulator_factory(token="s3cret")
    missing = call(emulator.url, "GET", "/v1/auth/sso")
    assert (missing.status, missing.json["error"]) == (404, "single sign-on is not configured")
    assert call(emulator.url, "POST", "/v1/auth/exchange", {"accessToken": "t"}).status == 404

    emulator.seed("sso", [SSO])
    assert call(emulator.url, "GET", "/v1/auth/sso").json == SSO
    assert call(emulator.url, "POST", "/v1/auth/exchange", {"accessToken": ""}).status == 400
    exchanged = call(emulator.url, "POST", "/v1/auth/exchange", {"accessToken": "idp"}).json
    assert exchanged["token"] == "s3cret"
    headers = {"Authorization": f"Bearer {exchanged['token']}"}
    assert call(emulator.url, "GET", "/v1/workspace", headers=headers).status == 200
    assert call(emulator.url, "GET", "/v1/workspace").status == 401


def test_reservation_with_orders_ends_only_when_forced(emulator, api):
    assert api("POST", "/v1/reservations", {"name": "room", "flavor": "r9700-2"}).status == 201
    order = {"name": "inside", "reservation": "room", "sizes": {"gpuMemoryGiB": 8}}
    assert api("POST", "/v1/model-placements", order).status == 201
    status = api("GET", "/v1/reservations/room").json["status"]
    assert status["payloads"] == [
        {
            "kind": "placement",
            "name": "inside",
            "admitted": True,
            "memoryGiB": 8,
            "computeShare": 25,
            "cpu": "4",
            "memory": "16Gi",
            "cards": [0],
        }
    ]
    assert status["budget"]["gpuMemoryGiB"] == {"total": "64", "used": "8", "free": "56"}

    refused = api("DELETE", "/v1/reservations/room")
    assert (refused.status, refused.json["code"]) == (409, "in_use")
    assert api("DELETE", "/v1/reservations/room?force=true").status == 204
    assert api("GET", "/v1/reservations/room").status == 404
    released = api("GET", "/v1/model-placements/inside").json["status"]
    assert released["message"] == 'released: room "room" was ended'
    assert "releasedAt" in released["timeline"]
    forced = emulator.requests(method="DELETE")[-1]
    assert (forced.path, forced.query) == ("/v1/reservations/room", "force=true")

    bad = api("POST", "/v1/reservations", {"name": "slice", "flavor": "r9700-8g"})
    assert bad.status == 400 and bad.json["details"][0]["field"] == "flavor"


def test_flavor_slots(emulator, api):
    reply = api("GET", "/v1/compute/flavors/r9700-1/slots?hours=24")
    assert reply.status == 200
    slots = reply.json
    assert (slots["flavor"], slots["class"], slots["units"], slots["hours"]) == (
        "r9700-1",
        "r9700",
        1,
        24,
    )
    assert slots["items"]
    for slot in slots["items"]:
        start, end = (parse_time(slot[k]) for k in ("start", "end"))
        assert end - start == dt.timedelta(hours=24)
    full = api("GET", "/v1/compute/flavors/r9700-8/slots?hours=24").json
    assert full["items"][0]["start"] > slots["items"][0]["start"]
    never = [
        "/v1/compute/gpu-classes/r9700/slots?hours=1&units=33",
        "/v1/compute/gpu-classes/r9700/slots?hours=1&units=9&sameFabricDomain=true",
        "/v1/compute/flavors/r9700-1/slots?hours=700",
    ]
    for path in never:
        assert api("GET", path).json["items"] == [], path
    errors = [
        ("/v1/compute/flavors/r9700-1/slots", 400),
        ("/v1/compute/flavors/r9700-1/slots?hours=x", 400),
        ("/v1/compute/gpu-classes/r9700/slots?hours=1", 400),
        ("/v1/compute/flavors/nope/slots?hours=1", 404),
        ("/v1/compute/gpu-classes/nope/slots?hours=1&units=1", 404),
    ]
    for path, status in errors:
        assert api("GET", path).status == status, path


def test_workspace_access_needs_the_current_revision(emulator, api):
    access = api("GET", "/v1/workspace/access").json
    assert (access["sourceRanges"], access["revision"], access["callerAllowed"]) == ([], "1", True)
    assert access["caller"] == "127.0.0.1"

    closed = api("PUT", "/v1/workspace/access", ACCESS)
    assert (closed.status, closed.json["revision"]) == (200, "2")
    assert closed.json["callerAllowed"] is False
    stale = api("PUT", "/v1/workspace/access", {"sourceRanges": [], "revision": "1"})
    assert (stale.status, stale.json["code"]) == (409, "conflict")
    assert api("PUT", "/v1/workspace/access", {"sourceRanges": []}).status == 409
    bad = api("PUT", "/v1/workspace/access", {"sourceRanges": ["::/0", "nope"], "revision": "2"})
    assert (bad.status, bad.json["details"][0]["field"]) == (400, "sourceRanges[1]")
    opened = api("PUT", "/v1/workspace/access", {"sourceRanges": ["127.0.0.0/8"], "revision": "2"})
    assert (opened.json["revision"], opened.json["callerAllowed"]) == ("3", True)
    assert api("GET", "/v1/workspace/access").json["sourceRanges"] == ["127.0.0.0/8"]


def test_placement_image_is_pinned_checked_and_rolled_back(emulator, api):
    created = api("POST", "/v1/model-placements", PLACEMENT).json
    serving = created["serving"]
    assert serving["imageTag"] == "docker.io/rocm/vllm:v0.23.0"
    assert re.fullmatch(r"docker\.io/rocm/vllm@sha256:[0-9a-f]{64}", serving["image"])
    assert serving["endpoint"] == {"port": 8000}
    pinned = serving["image"]

    unchanged = api("GET", P + "?checkImage=true").json["status"]["imageUpdate"]
    assert (unchanged["tag"], unchanged["current"], unchanged["available"]) == (
        serving["imageTag"],
        pinned,
        False,
    )
    moved = "sha256:" + "a" * 64
    emulator.seed("image-tags", [{"tag": serving["imageTag"], "digest": moved}])
    update = api("GET", P + "?checkImage=true").json["status"]["imageUpdate"]
    assert (update["latest"], update["available"]) == ("docker.io/rocm/vllm@" + moved, True)
    assert "imageUpdate" not in api("GET", P).json.get("status", {})

    by_digest = "docker.io/rocm/vllm@sha256:" + "b" * 64
    changed = api("PATCH", P, {"serving": {"image": by_digest}}).json
    assert changed["serving"]["image"] == by_digest and "imageTag" not in changed["serving"]
    assert changed["serving"]["args"] == PLACEMENT["serving"]["args"]
    assert (changed["status"]["previousImage"], changed["status"]["previousImageTag"]) == (
        pinned,
        serving["imageTag"],
    )
    back = api("POST", P + "/rollback").json
    assert (back["serving"]["image"], back["serving"]["imageTag"]) == (pinned, serving["imageTag"])
    assert back["status"]["previousImage"] == by_digest
    assert "previousImageTag" not in back["status"]
    assert "restartedAt" in back["status"]["timeline"]

    api("POST", "/v1/model-placements", {"name": "fresh", "serving": {"image": by_digest}})
    refused = api("POST", "/v1/model-placements/fresh/rollback")
    assert (refused.status, refused.json["code"]) == (409, "no_previous_image")


def test_placement_patch_takes_only_patch_members(emulator, api):
    api("POST", "/v1/model-placements", dict(PLACEMENT, labels={"a": "1"}, teams=["x"]))
    patched = api("PATCH", P, {"labels": {"b": "2"}, "teams": [], "serving": {"args": []}}).json
    assert patched["labels"] == {"b": "2"} and "teams" not in patched
    refused = [
        {"model": "other"},
        {"serving": {"endpoint": {"port": 1}}},
        {"desiredState": "Paused"},
        {"status": {"phase": "Ready"}},
    ]
    for patch in refused:
        assert api("PATCH", P, patch).status == 400, patch
    assert api("PATCH", P, {"desiredState": "Suspended"}).json["desiredState"] == "Suspended"


def test_full_flavor_refuses_an_order_unless_it_may_wait(emulator, api):
    order = {"name": "big", "flavor": "r9700-8", "replicas": 2}
    refused = api("POST", "/v1/model-placements", order)
    assert (refused.status, refused.json["code"]) == (409, "no_capacity")
    details = refused.json["noCapacity"]
    assert (details["flavor"], details["replicas"]) == ("r9700-8", 2)
    assert details["slotsPath"] == "/v1/compute/flavors/r9700-8/slots"
    assert emulator.items("model-placements") == []
    queued = api("POST", "/v1/model-placements", dict(order, waitForCapacity=True))
    assert (queued.status, queued.json["status"]["phase"]) == (201, "AwaitingCapacity")


def test_credentials_are_handed_out_once_and_never_listed(emulator, api):
    created = api("POST", "/v1/keys", {}).json
    assert created["name"] == "dev-1" and created["subject"] == "dev@acme.example"
    rotated = api("POST", "/v1/keys/dev-1/rotate").json
    assert rotated["previousFingerprint"] == created["fingerprint"]
    assert rotated["rotation"] == 1 and rotated["gatewayKey"] != created["gatewayKey"]
    assert api("POST", "/v1/keys", {"subject": "someone"}).status == 400

    token = api("POST", "/v1/control-tokens", {"permissions": ["usage:read"]}).json
    assert api("POST", "/v1/control-tokens", {"permissions": ["root"]}).status == 400
    listed_token = api("GET", "/v1/control-tokens").json["items"][0]
    assert listed_token["status"]["fingerprint"] == token["fingerprint"]
    all_permissions = api("POST", "/v1/control-tokens", {"name": "all"}).json
    assert "permissions" not in all_permissions
    credential = {"name": "s3", "type": "s3", "accessKeyId": "AK", "secretAccessKey": "S3SECRET"}
    assert api("POST", "/v1/credentials", credential).json["accessKeyId"] == "AK"
    without_secret = {"name": "x", "type": "s3", "accessKeyId": "AK"}
    assert api("POST", "/v1/credentials", without_secret).status == 400
    api("PUT", "/v1/secrets/db", {"data": {"PASSWORD": "PWSECRET", "USER": "u"}})
    api("POST", "/v1/models/import", dict(IMPORT, accessToken="HFSECRET"))

    handed_out = [created["gatewayKey"], rotated["gatewayKey"], token["token"]]
    handed_out += ["S3SECRET", "PWSECRET", "HFSECRET"]
    reads = [
        "/v1/keys",
        "/v1/control-tokens",
        "/v1/credentials",
        "/v1/credentials/s3",
        "/v1/secrets",
        "/v1/secrets/db",
        "/v1/models?scope=own",
        "/v1/models/own/mine",
    ]
    for path in reads:
        body = api("GET", path).body.decode()
        assert not [s for s in handed_out if s in body], path
    assert api("GET", "/v1/secrets/db").json["keys"] == ["PASSWORD", "USER"]
    for collection in ("keys", "control-tokens", "credentials", "secrets", "own-models"):
        stored = json.dumps(emulator.items(collection))
        assert not [s for s in handed_out if s in stored], collection


def test_secret_usage_and_domain_binding(emulator, api):
    api("PUT", "/v1/secrets/hf", {"data": {"HF_TOKEN": "x"}})
    order = dict(PLACEMENT, serving=dict(PLACEMENT["serving"], secretRefs=["hf"]))
    api("POST", "/v1/model-placements", order)
    assert api("GET", "/v1/secrets/hf").json["usedBy"] == ["my-qwen"]

    bound = api("PUT", "/v1/domains/ai.acme.example", DOMAIN)
    assert (bound.status, bound.json["verified"]) == (201, False)
    assert bound.json["target"] and bound.json["records"]
    rebound = api("PUT", "/v1/domains/ai.acme.example", dict(DOMAIN, products=["code"]))
    assert (rebound.status, rebound.json["products"]) == (200, ["code"])
    refused = [
        ("/v1/domains/AI.acme.example", {"host": "AI.acme.example"}),
        ("/v1/domains/ai.acme.example", {"host": "other.example"}),
        ("/v1/domains/ai.acme.example", {"host": "ai.acme.example", "products": ["mail"]}),
    ]
    for path, body in refused:
        assert api("PUT", path, body).status == 400, (path, body)


def test_pod_metrics_with_and_without_a_window(emulator, api):
    waiting_pod = dict(POD, name="waiting", phase="Pending")
    emulator.seed("pods", [POD, waiting_pod])
    current = api("GET", "/v1/pods/my-qwen-0/metrics").json
    assert "history" not in current and current["cpu"]["usedMilliCores"] > 0
    windowed = api("GET", "/v1/pods/my-qwen-0/metrics?window=1h0m0s").json
    history = windowed["history"]
    assert history["windowSeconds"] == 3600
    keys = [s["key"] for s in history["series"]]
    expected = {"cpu", "memory", "network.rx", "network.tx", "gpu-0.memory", "gpu-0.compute"}
    assert expected <= set(keys)
    assert len({len(s["values"]) for s in history["series"]}) == 1
    assert len(history["series"][0]["values"]) > 1

    waiting = api("GET", "/v1/pods/waiting/metrics?window=15m0s").json
    assert "cpu" not in waiting and waiting["sources"][0]["state"] == "unavailable"
    assert all(v is None for s in waiting["history"]["series"] for v in s["values"])

    sources = [{"name": "x", "state": "stale"}]
    seeded = {"pod": "my-qwen-0", "owner": POD["owner"], "sources": sources}
    emulator.seed("pod-metrics", [seeded])
    assert api("GET", "/v1/pods/my-qwen-0/metrics").json == seeded
    assert api("GET", "/v1/pods/my-qwen-0/metrics?window=soon").status == 400
    assert api("GET", "/v1/pods/nope/metrics").status == 404


def test_usage_is_filtered_summed_and_grouped(emulator, api):
    def row(model, day, requests, **extra):
        sums = {"requests": requests, "promptTokens": 10 * requests, "completionTokens": requests}
        return {"model": model, "day": day, **sums, "costEUR": requests / 2, **extra}

    rows = [
        row("a", "2026-01-01", 1),
        row("a", "2026-01-02", 2),
        row("b", "2026-01-02", 4, failedRequests=1),
        row("a", "2026-02-01", 8),
    ]
    emulator.seed("usage-rows", rows)
    report = api("GET", "/v1/usage?from=2026-01-01&to=2026-01-31").json
    assert (report["from"], report["to"], len(report["rows"])) == ("2026-01-01", "2026-01-31", 3)
    totals = {"requests": 7, "promptTokens": 70, "completionTokens": 7, "costEUR": 3.5}
    assert report["totals"] == dict(totals, failedRequests=1)
    assert "gpuHours" not in report
    grouped = api("GET", "/v1/usage?from=2026-01-01&to=2026-01-31&groupBy=model").json["rows"]
    without_day = [{k: v for k, v in r.items() if k != "day"} for r in (row("a", "", 3), rows[2])]
    assert grouped == without_day
    for query in ("from=2026-02-30", "from=2026-02-01&to=2026-01-01", "groupBy=colour"):
        assert api("GET", "/v1/usage?" + query).status == 400, query


def test_history_filters_by_kind_object_since_and_limit(emulator, api):
    events = [
        dict(HISTORY_EVENT, at=days_ago(40), name="old"),
        dict(HISTORY_EVENT, at=days_ago(3), name="a", verb="create"),
        dict(HISTORY_EVENT, at=days_ago(2), name="a", verb="update"),
        dict(HISTORY_EVENT, at=days_ago(1), name="b", kind="reservation"),
    ]
    emulator.seed("history", events)
    cases = [
        ("", ["a", "a", "b"]),
        ("?kind=placement", ["a", "a"]),
        ("?object=a&limit=1", ["a"]),
        (f"?since={days_ago(50)}", ["old", "a", "a", "b"]),
    ]
    for query, names in cases:
        reply = api("GET", "/v1/history" + query).json
        assert [e["name"] for e in reply["items"]] == names, query
    latest = api("GET", "/v1/history?object=a&limit=1").json["items"][0]
    assert latest["verb"] == "update"
    assert list(latest["diff"]) == ["z", "a"]
    assert api("GET", "/v1/history?since=yesterday").status == 400


def test_methods_outside_the_catalogue_are_refused(emulator, api):
    api("POST", "/v1/keys", {"name": "k"})
    cases = [
        ("PUT", "/v1/model-placements/p", {"name": "p"}, 405),
        ("PATCH", "/v1/secrets/s", {"keys": []}, 405),
        ("POST", "/v1/secrets", {"name": "s"}, 405),
        ("GET", "/v1/keys/k", None, 405),
        ("GET", "/v1/pods/p", None, 405),
        ("POST", "/v1/domains", {"host": "a.example"}, 405),
        ("GET", "/v1/own-models", None, 404),
        ("GET", "/v1/batches/summary/x", None, 404),
    ]
    for method, path, body, status in cases:
        assert api(method, path, body).status == status, (method, path)


def test_catalogues_are_replaced_by_seeding_and_restored_by_reset(emulator, api):
    flavor = {
        "name": "tiny",
        "gpuClass": "r9700",
        "cardCount": 1,
        "memoryGiB": 8,
        "computeShare": 0,
        "chargeFraction": "1",
    }
    emulator.seed("flavors", [flavor])
    assert api("GET", "/v1/compute/flavors").json["items"] == [flavor]
    assert api("GET", "/v1/compute/flavors/r9700-1/slots?hours=1").status == 404
    emulator.seed("examples", [])
    assert api("GET", "/v1/examples").json == {"items": []}
    emulator.reset()
    assert len(api("GET", "/v1/compute/flavors").json["items"]) > 1
    assert api("GET", "/v1/examples/qwen38-27b-q8-llamacpp").status == 200
    assert api("GET", "/v1/examples/nope").status == 404
