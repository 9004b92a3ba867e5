"""The model catalogue and the tenant's own models.

GET    /v1/models                       ModelList: the catalogue (document "models"), not paged
GET    /v1/models?scope=own             page of RegisteredModel
POST   /v1/models                       ModelImport -> RegisteredModel (register)
POST   /v1/models/import                ModelImport -> RegisteredModel (import)
GET    /v1/models/own/{name}            RegisteredModel
PATCH  /v1/models/own/{name}            {"revision": REV} -> RegisteredModel
POST   /v1/models/own/{name}/copy       ModelCopy -> RegisteredModel
DELETE /v1/models/own/{name}

Imports finish at once (phase Ready) unless the document "model-import-plans" holds a plan for
the model's name: {"name": NAME, "steps": [partial RegisteredModel, ...]}. The new model then
takes the first step (for example {"phase": "Verifying"}) and every GET of it applies the next
one (say {"phase": "Importing", "sizeBytes": 8, "importedBytes": 2}, then {"phase": "Ready"} or
{"phase": "Failed", "message": ...}); the last step stays.

Copies are Published at once unless "model-copy-plans" holds a plan for the model, store and
path: {"name", "store", "path", "states": [partial PublishResult, ...]}. The publication takes
the first state and every GET of the model applies the next one.

A revision is pinned to a commit derived from the origin and the revision asked for. One-time
credentials of an import are never kept. A model that a placement names (vantor://models/NAME)
cannot be deleted.
"""
import hashlib

from vantor_emulator import tenant, times
from vantor_emulator.idempotency import idempotent_create
from vantor_emulator.replies import (
    bad_request,
    conflict,
    json_reply,
    no_content,
    read_json_object,
)
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import Collection, invalid_detail, required_detail

CATALOGUE = "models"
OWN = "own-models"
IMPORT_PLANS = "model-import-plans"
COPY_PLANS = "model-copy-plans"
MODEL_REF = "vantor://models/"
SOURCE_SCHEMES = ("hf://", "s3://")
ONE_TIME_CREDENTIALS = ("accessToken", "accessKeyId", "secretAccessKey")
KEPT_FROM_IMPORT = (
    "name",
    "store",
    "path",
    "credential",
    "files",
    "engine",
    "flavor",
    "visibility",
)
FORMATS = {"llamacpp": "gguf"}


def _chat_model(name, runtime, size, input_price, output_price, context, **extra):
    model = {
        "name": name,
        "mode": "chat",
        "runtime": runtime,
        "size": size,
        "pricing": {"inputPer1MTokensEUR": input_price, "outputPer1MTokensEUR": output_price},
        "priceSource": "list",
        "visibility": "public",
        "source": "catalog",
        "phase": "Ready",
        "offered": True,
        "contextTokens": context,
        "modalities": {"input": ["text"], "output": ["text"]},
        "tools": True,
    }
    model.update(extra)
    return model


def default_catalogue():
    return [
        _chat_model(
            "qwen3.8-27b", "llamacpp", "27B", 0.2, 0.6, 32768, modelCard="Qwen/Qwen3.8-27B"
        ),
        _chat_model(
            "gemma-4-12b-vision", "vllm", "12B", 0.1, 0.3, 131072,
            supportsVision=True, modalities={"input": ["text", "image"], "output": ["text"]},
        ),
        _chat_model("llama-4.1-70b", "vllm", "70B", 0.5, 1.2, 131072, maxOutputTokens=8192),
        {
            "name": "bge-m4-embed",
            "mode": "embedding",
            "runtime": "vllm",
            "size": "600M",
            "pricing": {"inputPer1MTokensEUR": 0.02},
            "priceSource": "list",
            "visibility": "public",
            "source": "catalog",
            "phase": "Ready",
            "offered": True,
            "contextTokens": 8192,
        },
    ]


def _origin(record):
    if record.get("source"):
        return record["source"]
    return f"{record.get('store', '')}:{record.get('path', '')}"


def _requested_revision(record):
    if record.get("revision"):
        return record["revision"]
    source = record.get("source", "")
    return source.rsplit("@", 1)[1] if source.startswith("hf://") and "@" in source else ""


def pinned_revision(origin, requested):
    """The commit a revision is pinned to (stable for the same origin and revision)."""
    return hashlib.sha1(f"{origin}@{requested or 'main'}".encode()).hexdigest()


def revision_info(origin, requested):
    info = {"revision": pinned_revision(origin, requested)}
    if requested:
        info["requested"] = requested
    return {**info, "cached": True, "readyAt": times.now_text()}


class OwnModels(Collection):
    """Served only by this module's routes (under /v1/models), never as /v1/own-models."""

    def __init__(self):
        super().__init__(
            OWN,
            label="model",
            operations=(),
            choices={"engine": ("vllm", "llamacpp", "sglang"), "visibility": ("private", "tenant")},
        )

    def validate(self, record):
        details = super().validate(record)
        source = record.get("source", "")
        if source and not source.startswith(SOURCE_SCHEMES):
            details.append(invalid_detail("source", "source must begin with hf:// or s3://"))
        if not source and not (record.get("store") and record.get("path")):
            details.append(required_detail("source"))
        return details

    def prepare(self, record, previous=None):
        """A RegisteredModel made from a ModelImport."""
        if previous is not None:
            return record
        model = {key: record[key] for key in KEPT_FROM_IMPORT if record.get(key)}
        origin = _origin(record)
        requested = _requested_revision(record)
        revision = revision_info(origin, requested)
        now = times.now_text()
        model.update(
            ref=MODEL_REF + record["name"],
            mode="chat",
            origin=origin,
            owner=tenant.SUBJECT,
            phase="Ready",
            revision=revision["revision"],
            format=FORMATS.get(record.get("engine", ""), "safetensors"),
            revisions=[revision],
            createdAt=now,
            readyAt=now,
        )
        model.setdefault("visibility", "private")
        if requested:
            model["requestedRevision"] = requested
        if record.get("flavor"):
            model["flavors"] = [record["flavor"]]
        return model


def _take_step(db, document, key, match):
    """Removes and returns the next step of the plan matching `match` (the last step stays)."""
    plans = db.document(document)
    for plan in plans:
        if all(plan.get(k) == v for k, v in match.items()):
            steps = plan.get(key) or []
            if not steps:
                return None
            step = steps[0]
            if len(steps) > 1:
                plan[key] = steps[1:]
            db.set_document(document, plans)
            return step
    return None


def _advance(store, model):
    """Applies the next planned import step and publication states; stores the result."""
    changed = False
    step = _take_step(store, IMPORT_PLANS, "steps", {"name": model["name"]})
    if step is not None:
        model.update(step)
        changed = True
    for publication in model.get("publications", []):
        target = {"name": model["name"], "store": publication["store"], "path": publication["path"]}
        state = _take_step(store, COPY_PLANS, "states", target)
        if state is not None:
            publication.update(state)
            if publication.get("state") == "Published" and not publication.get("publishedAt"):
                publication["publishedAt"] = times.now_text()
            changed = True
    if changed:
        store.update(OWN, model["name"], model)
    return model


async def list_models(request):
    store = state_of(request).store
    if request.query.get("scope") == "own":
        return json_reply(store.list_page(OWN, request.query))
    return json_reply({"items": store.document(CATALOGUE)})


def _create_handler(scope):
    async def create(request):
        store = state_of(request).store

        async def run():
            body = await read_json_object(request)
            for key in ONE_TIME_CREDENTIALS:
                body.pop(key, None)
            created = store.create(OWN, body)
            step = _take_step(store, IMPORT_PLANS, "steps", {"name": created["name"]})
            if step is not None:
                created.update(step)
                store.update(OWN, created["name"], created)
            return 201, created

        return await idempotent_create(request, ("create", OWN, scope), run)

    return create


def _text(value):
    return isinstance(value, str) and value != ""


def _name(request):
    return request.match_info["name"]


async def get_own_model(request):
    store = state_of(request).store
    model = store.get(OWN, _name(request))
    return json_reply(_advance(store, model))


async def set_revision(request):
    store = state_of(request).store
    model = store.get(OWN, _name(request))
    body = await read_json_object(request)
    revision = body.get("revision")
    if set(body) != {"revision"} or not isinstance(revision, str) or not revision:
        raise bad_request('a revision change is {"revision": TEXT} and nothing else')
    info = revision_info(model.get("origin", ""), revision)
    model["requestedRevision"] = revision
    model["revision"] = info["revision"]
    known = [r for r in model.get("revisions", []) if r.get("revision") != info["revision"]]
    model["revisions"] = known + [info]
    store.update(OWN, model["name"], model)
    return json_reply(store.get(OWN, model["name"]))


async def copy_own_model(request):
    store = state_of(request).store
    model = store.get(OWN, _name(request))
    body = await read_json_object(request)
    missing = [required_detail(k) for k in ("store", "path") if not _text(body.get(k))]
    if missing:
        raise bad_request("invalid model copy", details=missing)
    publication = {
        "store": body["store"],
        "path": body["path"],
        "state": "Published",
        "revision": model.get("revision", ""),
        "publishedAt": times.now_text(),
    }
    target = {"name": model["name"], "store": body["store"], "path": body["path"]}
    state = _take_step(store, COPY_PLANS, "states", target)
    if state is not None:
        publication.update({"publishedAt": None, **state})
    others = [
        p for p in model.get("publications", [])
        if (p.get("store"), p.get("path"), p.get("revision")) != (
            publication["store"], publication["path"], publication["revision"])
    ]
    model["publications"] = others + [publication]
    store.update(OWN, model["name"], model)
    return json_reply(store.get(OWN, model["name"]))


async def delete_own_model(request):
    store = state_of(request).store
    name = _name(request)
    store.get(OWN, name)
    ref = MODEL_REF + name
    users = store.find(
        "model-placements",
        lambda p: p.get("model") == ref or str(p.get("model", "")).startswith(ref + "@"),
    )
    if users:
        raise conflict(f'model "{name}" is used by placement "{users[0]["name"]}"', code="in_use")
    store.delete(OWN, name)
    return no_content()


def register(app):
    store = app_state(app).store
    store.define_document(CATALOGUE, default_catalogue)
    store.define_document(IMPORT_PLANS)
    store.define_document(COPY_PLANS)
    store.define(OwnModels())
    router = app.router
    router.add_get("/v1/models", list_models)
    router.add_post("/v1/models", _create_handler("register"))
    router.add_post("/v1/models/import", _create_handler("import"))
    own = "/v1/models/own/{name}"
    router.add_get(own, get_own_model)
    router.add_patch(own, set_revision)
    router.add_delete(own, delete_own_model)
    router.add_post(own + "/copy", copy_own_model)
