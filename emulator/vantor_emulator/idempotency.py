"""Idempotent creates: a repeated Idempotency-Key in the same scope gets the first reply again."""
from vantor_emulator.replies import json_reply
from vantor_emulator.state import state_of

REPLAYED_HEADER = "Idempotent-Replayed"


async def idempotent_create(request, scope, create):
    """Runs the coroutine create() -> (status, body) once per key within scope.

    Only successful replies are remembered, so a create refused before anything was stored can
    be tried again with the same key.
    """
    store = state_of(request).store
    key = request.headers.get("Idempotency-Key", "")
    if key:
        remembered = store.replay((scope, key))
        if remembered is not None:
            status, body = remembered
            return json_reply(body, status=status, headers={REPLAYED_HEADER: "true"})
    status, body = await create()
    if key and status < 400:
        store.remember((scope, key), status, body)
    return json_reply(body, status=status)
