"""Control tokens: credentials that order (they authenticate this program and the REST API).

GET    /v1/control-tokens                page of ControlToken
POST   /v1/control-tokens                ControlTokenCreateRequest -> ControlTokenCreated (201)
POST   /v1/control-tokens/{name}/rotate  ControlTokenRotateResult
DELETE /v1/control-tokens/{name}

A token without permissions holds all of them.
"""
from vantor_emulator import minting, tenant, times
from vantor_emulator.idempotency import idempotent_create
from vantor_emulator.replies import bad_request, json_reply, read_json_object
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import DELETE, LIST, Collection, invalid_detail

COLLECTION = "control-tokens"
TOKEN_PREFIX = "vct-"
PERMISSIONS = ("placements:write", "placements:read", "keys:write", "usage:read")
REQUEST_KEYS = ("name", "account", "permissions", "expiresAt")


def _check_request(body):
    unknown = sorted(set(body) - set(REQUEST_KEYS))
    if unknown:
        raise bad_request(f"unknown members in a control token request: {', '.join(unknown)}")
    permissions = body.get("permissions") or []
    if not isinstance(permissions, list):
        raise bad_request("permissions must be a list")
    wrong = [p for p in permissions if p not in PERMISSIONS]
    if wrong:
        raise bad_request(
            "invalid permissions",
            details=[invalid_detail("permissions", f"unknown permission {p!r}") for p in wrong],
        )


def _new_token(store, body):
    _check_request(body)
    record = {k: body[k] for k in REQUEST_KEYS if body.get(k) not in (None, "", [])}
    record.setdefault("name", minting.free_name(store, COLLECTION, tenant.SUBJECT.split("@")[0]))
    record = {"name": record.pop("name"), "subject": tenant.SUBJECT, **record}
    token = minting.issue(record, TOKEN_PREFIX)
    record["status"]["permissions"] = record.get("permissions") or list(PERMISSIONS)
    record["createdAt"] = times.now_text()
    return record, token


async def create_control_token(request):
    store = state_of(request).store

    async def create():
        record, token = _new_token(store, await read_json_object(request))
        stored = store.create(COLLECTION, record)
        shown = ("name", "subject", "account", "permissions")
        reply = {k: stored[k] for k in shown if stored.get(k)}
        reply.update(token=token, fingerprint=stored["status"]["fingerprint"])
        return 201, reply

    return await idempotent_create(request, ("create", COLLECTION, False), create)


async def rotate_control_token(request):
    store = state_of(request).store
    record = store.get(COLLECTION, request.match_info["name"])
    token = minting.rotate(record, TOKEN_PREFIX)
    store.update(COLLECTION, record["name"], record)
    status = record["status"]
    reply = {
        "name": record["name"],
        "token": token,
        "fingerprint": status["fingerprint"],
        "rotation": record["rotation"],
    }
    if status.get("previousFingerprint"):
        reply["previousFingerprint"] = status["previousFingerprint"]
    return json_reply(reply)


def register(app):
    tokens = Collection(
        COLLECTION, label="control token", operations={LIST, DELETE}
    )
    app_state(app).store.define(tokens)
    app.router.add_post("/v1/control-tokens", create_control_token)
    app.router.add_post("/v1/control-tokens/{name}/rotate", rotate_control_token)
