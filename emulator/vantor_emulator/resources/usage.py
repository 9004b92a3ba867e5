"""GET /v1/usage: requests, tokens, cost and GPU time over a period.

Query: from, to (YYYY-MM-DD; default this month up to today), tenant, groupBy and gpuGroupBy
(comma-separated dimensions). Rows come from the documents "usage-rows" (UsageRow records) and
"gpu-hours-rows" (GPUHoursRow records), which tests seed; rows outside the period or of another
tenant are left out, rows are summed per group when grouping is asked for, and the GPU-hour
report is only part of the reply when gpuGroupBy is given.
"""
import datetime as dt

from vantor_emulator import tenant, times
from vantor_emulator.query import date_param
from vantor_emulator.replies import bad_request, json_reply, omit_empty
from vantor_emulator.state import app_state, state_of

USAGE_ROWS = "usage-rows"
GPU_HOURS_ROWS = "gpu-hours-rows"
# Dimension names of the query and the row key each groups by.
USAGE_DIMENSIONS = {
    "tenant": "tenant",
    "model": "model",
    "day": "day",
    "key": "keyAlias",
    "keyAlias": "keyAlias",
    "status": "status",
}
GPU_DIMENSIONS = {d: d for d in ("tenant", "flavor", "day", "product", "order", "gpus")}
USAGE_OPTIONAL = ("failedRequests", "kvReroutes", "kvLostTokens")
USAGE_SUMS = ("requests", "promptTokens", "completionTokens", "costEUR", *USAGE_OPTIONAL)
GPU_SUMS = ("seconds", "hours", "segments")


def _dimensions(request, name, known):
    wanted = [d.strip() for d in request.query.get(name, "").split(",") if d.strip()]
    unknown = [d for d in wanted if d not in known]
    if unknown:
        raise bad_request(f"cannot group by {', '.join(unknown)} (one of {', '.join(known)})")
    return [known[d] for d in wanted]


def _in_period(row, start, end, tenant_name):
    day = row.get("day", "")
    if day and not start.isoformat() <= day <= end.isoformat():
        return False
    return not (tenant_name and row.get("tenant", tenant_name) != tenant_name)


def _sum(rows, keys):
    return {key: round(sum(row.get(key) or 0 for row in rows), 6) for key in keys}


def group_rows(rows, dimensions, sums, maxima=(), flags=()):
    """Rows summed per value of the dimensions (all rows as they are when none is given).

    maxima keep the largest value of a group, flags hold when they hold for any row of it.
    """
    if not dimensions:
        return rows
    groups = {}
    for row in rows:
        groups.setdefault(tuple(row.get(d, "") for d in dimensions), []).append(row)
    grouped = []
    for values, members in groups.items():
        row = {d: v for d, v in zip(dimensions, values) if v}
        row.update({key: max(m.get(key) or 0 for m in members) for key in maxima})
        row.update(_sum(members, sums))
        row.update({key: True for key in flags if any(m.get(key) for m in members)})
        grouped.append(row)
    return grouped


def usage_rows(rows, dimensions):
    grouped = group_rows(rows, dimensions, USAGE_SUMS)
    return [omit_empty(dict(row), *USAGE_OPTIONAL) for row in grouped]


def gpu_hours(rows, dimensions, through):
    grouped = group_rows(rows, dimensions, GPU_SUMS, maxima=("replicas",), flags=("open",))
    totals = _sum(rows, GPU_SUMS)
    totals["hours"] = round(totals["seconds"] / 3600, 4)
    return {"through": through, "totals": totals, "rows": grouped}


async def get_usage(request):
    store = state_of(request).store
    today = times.now().date()
    start = date_param(request, "from", today.replace(day=1))
    end = date_param(request, "to", today)
    if start > end:
        raise bad_request(f"from {start} is after to {end}")
    tenant_name = request.query.get("tenant", "")
    through = min(end, today - dt.timedelta(days=1)).isoformat()
    rows = [r for r in store.document(USAGE_ROWS) if _in_period(r, start, end, tenant_name)]
    totals = _sum(rows, USAGE_SUMS)
    omit_empty(totals, *USAGE_OPTIONAL)
    report = {
        "tenant": tenant_name or tenant.TENANT,
        "from": start.isoformat(),
        "to": end.isoformat(),
        "through": through,
        "totals": totals,
        "rows": usage_rows(rows, _dimensions(request, "groupBy", USAGE_DIMENSIONS)),
    }
    if request.query.get("gpuGroupBy"):
        held = [r for r in store.document(GPU_HOURS_ROWS) if _in_period(r, start, end, tenant_name)]
        dimensions = _dimensions(request, "gpuGroupBy", GPU_DIMENSIONS)
        report["gpuHours"] = gpu_hours(held, dimensions, through)
    return json_reply(report)


def register(app):
    store = app_state(app).store
    store.define_document(USAGE_ROWS)
    store.define_document(GPU_HOURS_ROWS)
    app.router.add_get("/v1/usage", get_usage)
