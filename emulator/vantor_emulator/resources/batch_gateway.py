"""The tenant's OpenAI-compatible batch gateway, as far as `vantor batch cancel` reaches it.

POST /gateway/v1/batches/{id}/cancel    Authorization: Bearer <gateway API key>

The gateway lives outside the control plane and knows nothing of its tokens: it takes only a
gateway API key, one of the document "gateway-keys" ({"apiKey": ...} records; by default
GATEWAY_KEY alone). Tests point the workspace's gatewayURL at PREFIX on the emulator
(f"{emulator.url}/gateway/v1"). Its batches are the "batches" collection: a running batch turns
"cancelling", a finished one (completed, failed, expired, cancelled) is refused with 400, as an
OpenAI gateway does. Its errors have the OpenAI form {"error": {"message", "type", "code"}}.
"""
import hmac

from vantor_emulator.replies import json_reply
from vantor_emulator.resources.batches import COLLECTION
from vantor_emulator.state import app_state, state_of

PREFIX = "/gateway/v1"
KEYS = "gateway-keys"
GATEWAY_KEY = "sk-acme-gateway-key"
FINISHED = ("completed", "failed", "expired", "cancelled")


def default_keys():
    return [{"apiKey": GATEWAY_KEY}]


def openai_error(status, message, kind, code=None):
    return json_reply({"error": {"message": message, "type": kind, "code": code}}, status=status)


def _known_key(request):
    given = request.headers.get("Authorization", "")
    if not given.startswith("Bearer "):
        return False
    key = given[len("Bearer ") :].encode()
    keys = state_of(request).store.document(KEYS)
    return any(hmac.compare_digest(key, str(k.get("apiKey", "")).encode()) for k in keys)


async def cancel_batch(request):
    if not _known_key(request):
        return openai_error(401, "Incorrect API key provided.", "invalid_request_error",
                            "invalid_api_key")
    store = state_of(request).store
    batch_id = request.match_info["id"]
    if not store.exists(COLLECTION, batch_id):
        return openai_error(404, f"No batch found with id '{batch_id}'.", "invalid_request_error")
    batch = store.get(COLLECTION, batch_id)
    if batch.get("status") in FINISHED:
        message = f"Cannot cancel a batch with status '{batch['status']}'."
        return openai_error(400, message, "invalid_request_error")
    batch["status"] = "cancelling"
    store.update(COLLECTION, batch_id, batch)
    return json_reply({"object": "batch", **batch})


def register(app):
    app_state(app).store.define_document(KEYS, default_keys)
    app.router.add_post(PREFIX + "/batches/{id}/cancel", cancel_batch)
