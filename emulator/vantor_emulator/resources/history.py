"""GET /v1/history: changes to the tenant's orders, oldest first.

Query: kind, object (the object's name), since (RFC 3339; default 30 days ago), limit (the most
recent N of the period). Events are kept in the document "history" (HistoryEvent records):
the emulator records one for every order, change, action and deletion of an order made through
the API (actor "user" with the caller's subject, address and user agent, the request's ID, the
object's generation, its phase after the change and the order or patch as `diff`) and for
every phase the platform moves a placement to (actor "platform", verb "status"). Tests may seed
more; a seeded `diff` is passed through as it was seeded.
"""
import datetime as dt
import json

from aiohttp import web

from vantor_emulator import tenant, times
from vantor_emulator.idempotency import REPLAYED_HEADER
from vantor_emulator.query import int_param, time_param
from vantor_emulator.replies import json_reply
from vantor_emulator.state import app_state, state_of

DOCUMENT = "history"
DEFAULT_PERIOD = dt.timedelta(days=30)
# The order collections whose changes are recorded, with the kind their events name.
ORDER_KINDS = {
    "model-placements": "ModelPlacement",
    "training-jobs": "TrainingRun",
    "adapters": "Adapter",
    "agents": "Agent",
    "keys": "ApiKey",
}
VERBS = {"POST": "create", "PATCH": "update", "PUT": "update", "DELETE": "delete"}


def record(store, event):
    """Appends one event (its `at` set to now unless given), members without a value left out."""
    event = {"at": times.now_text(), **event}
    store.set_document(DOCUMENT, [*store.document(DOCUMENT),
                                  {k: v for k, v in event.items() if v not in (None, "", {})}])


def record_phase(store, kind, name, phase):
    """The platform moved an order to another phase."""
    record(store, {"actorKind": "platform", "verb": "status", "kind": kind, "name": name,
                   "tenant": tenant.TENANT, "phase": phase, "result": "ok"})


def _generation(store, kind, name):
    return 1 + sum(1 for e in store.document(DOCUMENT)
                   if e.get("kind") == kind and e.get("name") == name
                   and e.get("actorKind") == "user")


def _json(data):
    try:
        return json.loads(data) if data else None
    except ValueError:
        return None


def _order_change(request):
    """(kind, name, verb) of a request that changes an order, or None."""
    parts = request.path.strip("/").split("/")
    if len(parts) < 2 or parts[0] != "v1" or parts[1] not in ORDER_KINDS:
        return None
    kind = ORDER_KINDS[parts[1]]
    if len(parts) == 2 and request.method == "POST":
        return kind, None, "create"
    if len(parts) == 3 and request.method in ("PATCH", "PUT", "DELETE"):
        return kind, parts[2], VERBS[request.method]
    if len(parts) == 4 and request.method == "POST":
        return kind, parts[2], parts[3]  # an action: restart, rollback, cancel ...
    return None


@web.middleware
async def audit_layer(request, handler):
    """Records a history event for every order change the API carried out."""
    response = await handler(request)
    change = _order_change(request)
    if (change is None or response.status >= 300 or request.query.get("dryRun") == "true"
            or response.headers.get(REPLAYED_HEADER)):  # a replay changes nothing again
        return response
    kind, name, verb = change
    body = _json(await request.read())
    reply = _json(getattr(response, "body", None)) if isinstance(response, web.Response) else None
    if name is None:
        name = (reply or {}).get("name") or (body or {}).get("name")
    if not isinstance(name, str) or not name:
        return response
    phase = ((reply or {}).get("status") or {}).get("phase") if isinstance(reply, dict) else None
    store = state_of(request).store
    record(store, {
        "actorKind": "user",
        "actorSubject": tenant.SUBJECT,
        "actorIP": request.remote,
        "userAgent": request.headers.get("User-Agent", ""),
        "verb": verb,
        "kind": kind,
        "name": name,
        "tenant": tenant.TENANT,
        "generation": _generation(store, kind, name),
        "phase": phase if isinstance(phase, str) else None,
        "diff": body if verb in ("create", "update") and isinstance(body, dict) else None,
        "result": "ok",
        "requestID": request.get("request_id", ""),
    })
    return response


def _moment(event):
    try:
        return times.parse_rfc3339(event.get("at", ""))
    except ValueError:
        return None


async def get_history(request):
    since = time_param(request, "since") or times.now() - DEFAULT_PERIOD
    limit = int_param(request, "limit", minimum=0)
    kind, name = request.query.get("kind", ""), request.query.get("object", "")
    events = []
    for event in state_of(request).store.document(DOCUMENT):
        moment = _moment(event)
        if moment is None or moment < since:
            continue
        if (kind and event.get("kind") != kind) or (name and event.get("name") != name):
            continue
        events.append((moment, event))
    events.sort(key=lambda pair: pair[0])
    items = [event for _, event in events]
    if limit:
        items = items[-limit:]
    return json_reply({"items": items, "since": times.rfc3339(since)})


def register(app):
    app_state(app).store.define_document(DOCUMENT)
    app.router.add_get("/v1/history", get_history)
