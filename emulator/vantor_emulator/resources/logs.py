"""Log streams of pods, placements and training jobs: plain text, one line per log line.

GET /v1/pods/{name}/logs                  the pod's container log
GET /v1/model-placements/{name}/logs      the newest engine pod (or ?replica=N), else the snapshot
GET /v1/training-jobs/{name}/logs         the newest worker pod, else the persisted log

Query: follow=true (the reply stays open and lines added to the seeded log are sent as they
appear, until the log is marked "ended" or the client goes), tail=N, since=DURATION,
sinceTime=RFC3339 (not both), limitBytes=N (the reply stops after N bytes), timestamps=true
(each line prefixed with its time and a space), container=NAME, previous=true (the last
terminated run), replica=N (placements: the N-th pod by name), source=store (accepted).

Header fields: X-Vantor-Log-Source (pod and container, "snapshot", or where a training log was
persisted), X-Vantor-Log-Window (what span of log the server can cover) and, for a snapshot,
X-Vantor-Log-Captured-At.

Seeding (documents; lines are {"time": RFC3339, "text": ...} or bare texts, which get times one
second apart ending now):
  pod-logs       {"pod", "container" (default: the pod's first), "previous": bool, "lines",
                  "window", "ended": bool}
  log-snapshots  {"placement", "capturedAt", "lines"}
  training-logs  {"training", "location", "lines"}: where a finished job's log was persisted
  log-faults     {"pod", "afterLines", "times", "status"}: a scripted fault of followed logs
                 read from that pod (through any of the three routes). Each of the next
                 `times` follows (default 1) is cut after `afterLines` lines of the reply (default
                 0): the connection is closed without ending the chunked reply, as a broken
                 network does. With "status": N those follows are refused with N instead. Entries
                 are used in order; one whose follows are used up stays in the document.
A running pod without a seeded log reports a few made-up engine lines; any other pod an empty
log.
"""
import asyncio
import datetime as dt

from aiohttp import web

from vantor_emulator import times
from vantor_emulator.query import duration_param, int_param, time_param
from vantor_emulator.replies import ApiFailure, bad_request, not_found, query_flag
from vantor_emulator.resources import placements_lifecycle
from vantor_emulator.state import app_state, state_of

PODS = "pods"
POD_LOGS = "pod-logs"
SNAPSHOTS = "log-snapshots"
TRAINING_LOGS = "training-logs"
LOG_FAULTS = "log-faults"
FOLLOW_POLL_SECONDS = 0.05
SNAPSHOT_LINES = 50
OWNER_KINDS = {"placement": ("placement", "modelplacement"), "training": ("training", "trainingjob")}


def _owner_kind(pod):
    kind = str((pod.get("owner") or {}).get("kind", ""))
    return kind.lower().replace("-", "").replace("_", "")


def _made_up_lines(pod):
    if pod.get("phase") != "Running":
        return []
    texts = [
        "INFO starting engine",
        "INFO loading model weights from the store",
        "WARNING kv cache smaller than requested, using 90% of free memory",
        "INFO model loaded",
        "INFO serving on 0.0.0.0:8080",
    ]
    return [{"text": t} for t in texts]


class LogLine:
    def __init__(self, moment, stamp, text):
        self.moment = moment  # a datetime, for filtering
        self.stamp = stamp  # the time as the server writes it in front of a line
        self.text = text


def _lines(raw_lines, now):
    """LogLines of seeded lines; bare texts get times one second apart ending now."""
    lines = []
    count = len(raw_lines)
    for index, raw in enumerate(raw_lines):
        if isinstance(raw, dict) and raw.get("time"):
            stamp = raw["time"]
            moment = times.parse_rfc3339(stamp)
            text = raw.get("text", "")
        else:
            moment = now - dt.timedelta(seconds=count - 1 - index)
            stamp = times.rfc3339(moment)
            text = raw.get("text", "") if isinstance(raw, dict) else str(raw)
        lines.append(LogLine(moment, stamp, text))
    return lines


class Selection:
    """What one request reads: the lines as they stand and where new ones come from."""

    def __init__(self, source, window, fetch, captured_at=None, pod=None):
        self.source = source
        self.window = window
        self.fetch = fetch  # () -> (raw lines, ended)
        self.captured_at = captured_at
        self.pod = pod  # the pod read, when the log is a pod's


def _take_fault(store, pod, options):
    """The fault that this follow of the pod's log meets (using one of its follows), or None."""
    if not options.follow or pod is None:
        return None
    faults = store.document(LOG_FAULTS)
    for fault in faults:
        left = int(fault.get("times", 1))
        if fault.get("pod") != pod or left <= 0:
            continue
        fault["times"] = left - 1
        store.set_document(LOG_FAULTS, faults)
        return fault
    return None


class Options:
    def __init__(self, request):
        self.follow = query_flag(request, "follow")
        self.tail = int_param(request, "tail", default=0)
        self.since = duration_param(request, "since")
        self.since_time = time_param(request, "sinceTime")
        if self.since is not None and self.since_time is not None:
            raise bad_request("since and sinceTime are mutually exclusive")
        self.limit_bytes = int_param(request, "limitBytes", default=0)
        self.timestamps = query_flag(request, "timestamps")
        self.container = request.query.get("container", "")
        self.previous = query_flag(request, "previous")
        source = request.query.get("source", "")
        if source not in ("", "store"):
            raise bad_request(f"unknown source {source!r} (want store)")

    def first_lines(self, lines, now):
        if self.since is not None and self.since > 0:
            lines = [line for line in lines if line.moment >= now - dt.timedelta(seconds=self.since)]
        if self.since_time is not None:
            lines = [line for line in lines if line.moment >= self.since_time]
        if self.tail > 0:
            lines = lines[-self.tail :]
        return lines

    def encode(self, line):
        text = f"{line.stamp} {line.text}" if self.timestamps else line.text
        return (text + "\n").encode()


def _pod_log_records(store, pod, container, previous):
    records = [r for r in store.document(POD_LOGS) if r.get("pod") == pod["name"]]
    return [
        r
        for r in records
        if r.get("container", _default_container(pod)) == container
        and bool(r.get("previous")) == previous
    ]


def _default_container(pod):
    containers = pod.get("containers") or []
    return containers[0].get("name", "main") if containers else "main"


def _known_containers(store, pod):
    names = [c.get("name") for c in pod.get("containers") or [] if c.get("name")]
    for record in store.document(POD_LOGS):
        if record.get("pod") == pod["name"]:
            name = record.get("container", _default_container(pod))
            if name not in names:
                names.append(name)
    return names or ["main"]


def _pod_selection(store, pod, options):
    container = options.container or _default_container(pod)
    if container not in _known_containers(store, pod):
        raise bad_request(f'container "{container}" is not valid for pod "{pod["name"]}"')
    if options.previous and not _pod_log_records(store, pod, container, True):
        raise bad_request(
            f'previous terminated container "{container}" in pod "{pod["name"]}" not found'
        )
    name = pod["name"]

    def fetch():
        current = store.get(PODS, name) if store.exists(PODS, name) else None
        if current is None:
            return None, True
        records = _pod_log_records(store, current, container, options.previous)
        if not records:
            return _made_up_lines(current) if not options.previous else [], options.previous
        record = records[0]
        return record.get("lines", []), bool(record.get("ended")) or options.previous

    records = _pod_log_records(store, pod, container, options.previous)
    window = records[0].get("window") if records else None
    run = "last terminated run" if options.previous else "running container"
    return Selection(
        f"pod {name}, container {container}" + (" (previous)" if options.previous else ""),
        window or f"what the node keeps of the {run}'s log (up to 10 MiB); nothing survives the pod",
        fetch,
        pod=name,
    )


def _pods_of(store, kind, name):
    kinds = OWNER_KINDS[kind]
    return store.find(
        PODS, lambda p: _owner_kind(p) in kinds and (p.get("owner") or {}).get("name") == name
    )


def _newest(pods):
    return max(pods, key=lambda p: (p.get("createdAt", ""), p["name"]))


def _refresh_living_placements(request):
    lifecycle = request.app.get(placements_lifecycle.LIFECYCLE_KEY)
    if lifecycle is not None:
        lifecycle.refresh(state_of(request).store)


def _snapshot_selection(snapshot):
    captured = snapshot.get("capturedAt") or times.now_text()
    lines = snapshot.get("lines", [])[-SNAPSHOT_LINES:]
    return Selection(
        "snapshot",
        f"the engine's last {SNAPSHOT_LINES} lines, kept when its last pod went (taken {captured})",
        lambda: (lines, True),
        captured_at=captured,
    )


def _stored_selection(record):
    lines = record.get("lines", [])
    return Selection(
        record.get("location", "store"),
        "the whole log, persisted when the job's last pod went",
        lambda: (lines, True),
    )


async def _stream(request, selection, options):
    fault = _take_fault(state_of(request).store, selection.pod, options)
    if fault is not None and fault.get("status"):
        raise ApiFailure(int(fault["status"]), f"scripted log fault of pod {selection.pod}")
    cut_after = int(fault.get("afterLines", 0)) if fault is not None else None
    headers = {"Content-Type": "text/plain; charset=utf-8"}
    if selection.source:
        headers["X-Vantor-Log-Source"] = selection.source
    if selection.window:
        headers["X-Vantor-Log-Window"] = selection.window
    if selection.captured_at:
        headers["X-Vantor-Log-Captured-At"] = selection.captured_at
    response = web.StreamResponse(status=200, headers=headers)
    await response.prepare(request)

    budget = options.limit_bytes if options.limit_bytes > 0 else None
    sent_lines = 0

    async def send(lines):
        nonlocal budget, sent_lines
        for line in lines:
            if cut_after is not None and sent_lines >= cut_after:
                return False
            sent_lines += 1
            data = options.encode(line)
            if budget is not None:
                data = data[:budget]
                budget -= len(data)
            if data:
                await response.write(data)
            if budget == 0:
                return False
        return True

    now = times.now()
    raw, ended = selection.fetch()
    raw = raw or []
    going = await send(options.first_lines(_lines(raw, now), now))
    sent = len(raw)
    while going and options.follow and not ended:
        await asyncio.sleep(FOLLOW_POLL_SECONDS)
        if request.transport is None or request.transport.is_closing():
            break
        raw, ended = selection.fetch()
        if raw is None:
            break
        if len(raw) > sent:
            going = await send(_lines(raw[sent:], times.now()))
            sent = len(raw)
    if cut_after is not None and sent_lines >= cut_after:
        # The reply is left unfinished: no last chunk, just a closed connection.
        request.transport.close()
        return response
    await response.write_eof()
    return response


async def pod_logs(request):
    store = state_of(request).store
    _refresh_living_placements(request)
    options = Options(request)
    pod = store.get(PODS, request.match_info["name"])
    return await _stream(request, _pod_selection(store, pod, options), options)


async def placement_logs(request):
    store = state_of(request).store
    _refresh_living_placements(request)
    options = Options(request)
    name = request.match_info["name"]
    replica = int_param(request, "replica")
    pods = sorted(_pods_of(store, "placement", name), key=lambda p: p["name"])
    if replica is not None:
        if not 0 <= replica < len(pods):
            raise bad_request(
                f"replica {replica} out of range: placement \"{name}\" runs {len(pods)} pod(s)"
            )
        return await _stream(request, _pod_selection(store, pods[replica], options), options)
    if pods:
        return await _stream(request, _pod_selection(store, _newest(pods), options), options)
    snapshots = [s for s in store.document(SNAPSHOTS) if s.get("placement") == name]
    if snapshots:
        return await _stream(request, _snapshot_selection(snapshots[0]), options)
    if store.exists(placements_lifecycle.COLLECTION, name):
        raise ApiFailure(
            404, f'placement "{name}" has no pod yet and no kept log snapshot', code="not_found"
        )
    raise not_found("placement", name)


async def training_logs(request):
    store = state_of(request).store
    options = Options(request)
    name = request.match_info["name"]
    pods = _pods_of(store, "training", name)
    if pods:
        return await _stream(request, _pod_selection(store, _newest(pods), options), options)
    stored = [r for r in store.document(TRAINING_LOGS) if r.get("training") == name]
    if stored:
        return await _stream(request, _stored_selection(stored[0]), options)
    if store.exists("training-jobs", name):
        raise ApiFailure(404, f'training job "{name}" has no pod and no persisted log', "not_found")
    raise not_found("training job", name)


def register(app):
    store = app_state(app).store
    for document in (POD_LOGS, SNAPSHOTS, TRAINING_LOGS, LOG_FAULTS):
        store.define_document(document)
    app.router.add_get("/v1/pods/{name}/logs", pod_logs)
    app.router.add_get("/v1/model-placements/{name}/logs", placement_logs)
    app.router.add_get("/v1/training-jobs/{name}/logs", training_logs)
