"""GET /v1/history: changes to the tenant's orders, oldest first.

Query: kind, object (the object's name), since (RFC 3339; default 30 days ago), limit (the most
recent N of the period). Events come from the document "history" (HistoryEvent records), which
tests seed; a `diff` is passed through as it was seeded.
"""
import datetime as dt

from vantor_emulator import times
from vantor_emulator.query import int_param, time_param
from vantor_emulator.replies import json_reply
from vantor_emulator.state import app_state, state_of

DOCUMENT = "history"
DEFAULT_PERIOD = dt.timedelta(days=30)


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
