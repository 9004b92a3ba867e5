"""API keys that call models at the tenant's gateway.

GET    /v1/keys                page of ApiKey
POST   /v1/keys                ApiKeyCreateRequest -> ApiKeyCreated (201, the gateway key once)
POST   /v1/keys/{name}/rotate  ApiKeyRotateResult (the new gateway key once)
DELETE /v1/keys/{name}

The subject comes from the caller's login, never from the request; without a name the server
derives one from the subject.
"""
from vantor_emulator import minting, tenant, times
from vantor_emulator.idempotency import idempotent_create
from vantor_emulator.replies import bad_request, json_reply, read_json_object
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import DELETE, LIST, Collection

COLLECTION = "keys"
KEY_PREFIX = "sk-vantor-"
REQUEST_KEYS = ("name", "account", "team", "expiresAt", "limits", "models")


def _new_key(store, body):
    unknown = sorted(set(body) - set(REQUEST_KEYS))
    if unknown:
        raise bad_request(f"unknown members in a key request: {', '.join(unknown)}")
    key = {k: body[k] for k in REQUEST_KEYS if body.get(k) not in (None, "", {}, [])}
    key.setdefault("name", minting.free_name(store, COLLECTION, tenant.SUBJECT.split("@")[0]))
    key = {"name": key.pop("name"), "subject": tenant.SUBJECT, **key}
    gateway_key = minting.issue(key, KEY_PREFIX)
    key["status"].update(gateway=tenant.TENANT, gatewayURL=tenant.GATEWAY_URL)
    key["createdAt"] = times.now_text()
    return key, gateway_key


async def create_key(request):
    store = state_of(request).store

    async def create():
        key, gateway_key = _new_key(store, await read_json_object(request))
        stored = store.create(COLLECTION, key)
        reply = {k: stored[k] for k in ("name", "subject", "account", "team") if stored.get(k)}
        reply.update(
            gatewayKey=gateway_key,
            gatewayURL=tenant.GATEWAY_URL,
            fingerprint=stored["status"]["fingerprint"],
        )
        return 201, reply

    return await idempotent_create(request, ("create", COLLECTION, False), create)


async def rotate_key(request):
    store = state_of(request).store
    key = store.get(COLLECTION, request.match_info["name"])
    gateway_key = minting.rotate(key, KEY_PREFIX)
    store.update(COLLECTION, key["name"], key)
    status = key["status"]
    reply = {
        "name": key["name"],
        "gatewayKey": gateway_key,
        "fingerprint": status["fingerprint"],
        "rotation": key["rotation"],
        "gatewayURL": tenant.GATEWAY_URL,
    }
    if status.get("previousFingerprint"):
        reply["previousFingerprint"] = status["previousFingerprint"]
    return json_reply(reply)


def register(app):
    keys = Collection(
        COLLECTION, label="key", operations={LIST, DELETE}
    )
    app_state(app).store.define(keys)
    app.router.add_post("/v1/keys", create_key)
    app.router.add_post("/v1/keys/{name}/rotate", rotate_key)
