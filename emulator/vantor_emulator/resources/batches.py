"""Batch jobs of the tenant's OpenAI-compatible batch interface (read-only here).

GET /v1/batches            BatchList, newest first: ?status=&from=&to=&after=ID&limit=N
                           (its own paging: hasMore, and lastId to pass as after)
GET /v1/batches/summary    BatchSummary over ?from=&to= (default: this month up to today)
GET /v1/batches/{id}       Batch

Batches are made through the batch gateway, never through this API: tests seed them ("batches",
keyed by "id"). from and to are dates (YYYY-MM-DD) compared with the day of createdAt.
"""
import datetime as dt
import statistics

from vantor_emulator import times
from vantor_emulator.query import date_param, int_param
from vantor_emulator.replies import bad_request, json_reply, omit_empty
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import Collection

COLLECTION = "batches"
DEFAULT_LIMIT = 20
MAX_LIMIT = 100


def _day(batch):
    return str(batch.get("createdAt", ""))[:10]


def _in_period(batch, start, end):
    day = _day(batch)
    return (start is None or day >= start.isoformat()) and (end is None or day <= end.isoformat())


def newest_first(batches):
    ordered = list(enumerate(batches))
    ordered.sort(key=lambda pair: (str(pair[1].get("createdAt", "")), pair[0]), reverse=True)
    return [batch for _, batch in ordered]


async def list_batches(request):
    start = date_param(request, "from", None)
    end = date_param(request, "to", None)
    status = request.query.get("status", "")
    limit = min(int_param(request, "limit", default=0, minimum=0) or DEFAULT_LIMIT, MAX_LIMIT)
    batches = [
        b
        for b in newest_first(state_of(request).store.items(COLLECTION))
        if _in_period(b, start, end) and (not status or b.get("status") == status)
    ]
    after = request.query.get("after", "")
    if after:
        ids = [b["id"] for b in batches]
        if after not in ids:
            raise bad_request(f"after {after!r} names no batch of this listing")
        batches = batches[ids.index(after) + 1 :]
    page = batches[:limit]
    reply = {"items": page, "hasMore": len(batches) > limit}
    if page:
        reply["lastId"] = page[-1]["id"]
    return json_reply(reply)


def _numbers(batches, key):
    return [b[key] for b in batches if isinstance(b.get(key), (int, float))]


def summary(batches, start, end, today):
    counts = [b.get("requestCounts") or {} for b in batches]
    totals = {k: sum(c.get(k) or 0 for c in counts) for k in ("total", "completed", "failed")}
    by_status = {}
    for batch in batches:
        by_status[batch.get("status", "")] = by_status.get(batch.get("status", ""), 0) + 1
    report = {
        "from": start.isoformat(),
        "to": end.isoformat(),
        "jobs": len(batches),
        "byStatus": by_status,
        "requests": totals,
    }
    durations, waits = _numbers(batches, "durationSeconds"), _numbers(batches, "waitSeconds")
    if durations:
        report["meanDurationSeconds"] = round(statistics.fmean(durations), 3)
    if waits:
        report["waitP50Seconds"] = round(_percentile(waits, 50), 3)
        report["waitP95Seconds"] = round(_percentile(waits, 95), 3)
    report["tokens"] = sum((b.get("usage") or {}).get("totalTokens") or 0 for b in batches)
    report["costEUR"] = round(sum(_numbers(batches, "costEUR")), 6)
    report["ledgerThrough"] = min(end, today - dt.timedelta(days=1)).isoformat()
    return omit_empty(report, "tokens", "costEUR")


def _percentile(values, percent):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, -(-percent * len(ordered) // 100))
    return ordered[int(rank) - 1]


async def batch_summary(request):
    today = times.now().date()
    start = date_param(request, "from", today.replace(day=1))
    end = date_param(request, "to", today)
    if start > end:
        raise bad_request(f"from {start} is after to {end}")
    batches = [b for b in state_of(request).store.items(COLLECTION) if _in_period(b, start, end)]
    return json_reply(summary(batches, start, end, today))


async def get_batch(request):
    return json_reply(state_of(request).store.get(COLLECTION, request.match_info["id"]))


def register(app):
    app_state(app).store.define(Collection(COLLECTION, key="id", label="batch", operations=()))
    router = app.router
    router.add_get("/v1/batches", list_batches)
    router.add_get("/v1/batches/summary", batch_summary)
    router.add_get("/v1/batches/{id}", get_batch)
