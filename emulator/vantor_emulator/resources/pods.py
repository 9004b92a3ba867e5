"""Pods and their metrics.

GET /v1/pods                    page of Pod; ?placement=NAME and/or ?training=NAME select by owner
GET /v1/pods/{name}/metrics     PodMetrics; ?window=1h0m0s adds the history over the window

Pods exist only when seeded ("pods"). Metrics come from the document "pod-metrics" (PodMetrics
records, matched by "pod") when a test seeded them; otherwise they are made up from the pod: a
running pod reports plausible values, any other pod reports nothing measured.
"""
import datetime as dt
import math

from vantor_emulator import times
from vantor_emulator.query import duration_param
from vantor_emulator.replies import bad_request, json_reply, omit_empty
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import LIST, Collection

COLLECTION = "pods"
METRICS = "pod-metrics"
MAX_SAMPLES = 240
MIN_STEP_SECONDS = 15

# Which owner kinds each selector matches (compared in lower case, ignoring "-" and "_").
SELECTORS = {"placement": ("placement", "modelplacement"), "training": ("training", "trainingjob")}


def _owner_kind(pod):
    kind = str((pod.get("owner") or {}).get("kind", ""))
    return kind.lower().replace("-", "").replace("_", "")


class Pods(Collection):
    def __init__(self):
        super().__init__(COLLECTION, label="pod", operations={LIST})

    def matches(self, record, query):
        for selector, kinds in SELECTORS.items():
            wanted = [v for v in query.getall(selector, []) if v]
            if not wanted:
                continue
            owner = record.get("owner") or {}
            if _owner_kind(record) not in kinds or owner.get("name") not in wanted:
                return False
        return True


def _made_up_gpu(gpu, running):
    gpu = dict(gpu)
    if running:
        gpu.setdefault("usedMemoryMiB", int(gpu.get("bookedMemoryMiB", 0) * 0.6))
        if not gpu.get("shared"):
            gpu.setdefault("computePercent", 35)
    return gpu


def made_up_metrics(pod):
    """Current values for a pod of which no metrics were seeded."""
    running = pod.get("phase") == "Running"
    taken_at = times.now_text()
    metrics = {
        "pod": pod["name"],
        "owner": pod.get("owner", {"kind": "", "name": ""}),
        "phase": pod.get("phase", ""),
        "takenAt": taken_at,
        "gpus": [_made_up_gpu(g, running) for g in pod.get("gpu", [])],
    }
    if running:
        metrics["cpu"] = {"usedMilliCores": 850, "requestMilliCores": 4000, "limitMilliCores": 8000}
        metrics["memory"] = {"usedMiB": 6144, "requestMiB": 16384, "limitMiB": 32768}
        metrics["network"] = {
            "rxBytesPerSecond": 12288,
            "txBytesPerSecond": 49152,
            "windowSeconds": 60,
        }
        state = {"state": "ok", "takenAt": taken_at}
    else:
        state = {"state": "unavailable", "message": "the pod is not running"}
    metrics["sources"] = [{"name": name, **state} for name in ("kubelet", "gpu-exporter")]
    return omit_empty(metrics, "phase", "gpus")


def _current_values(metrics):
    """(series key, unit, current value or None) for every quantity the metrics hold."""
    cpu, memory, network = (metrics.get(k) or {} for k in ("cpu", "memory", "network"))
    values = [
        ("cpu", "millicores", cpu.get("usedMilliCores")),
        ("memory", "MiB", memory.get("usedMiB")),
        ("network.rx", "bytes/s", network.get("rxBytesPerSecond")),
        ("network.tx", "bytes/s", network.get("txBytesPerSecond")),
    ]
    for gpu in metrics.get("gpus", []):
        values.append((f"{gpu['card']}.memory", "MiB", gpu.get("usedMemoryMiB")))
        values.append((f"{gpu['card']}.compute", "percent", gpu.get("computePercent")))
    for volume in metrics.get("volumes", []):
        values.append((f"volume.{volume['claim']}", "bytes", volume.get("usedBytes")))
    return values


def made_up_history(metrics, window_seconds):
    """A gently varying series per quantity, ending at its current value (gaps where unmeasured)."""
    step = max(MIN_STEP_SECONDS, math.ceil(window_seconds / MAX_SAMPLES))
    samples = max(1, int(window_seconds // step))
    start = times.now() - dt.timedelta(seconds=step * (samples - 1))
    series = []
    for key, unit, current in _current_values(metrics):
        if current is None:
            values = [None] * samples
        else:
            values = [
                round(current * (0.85 + 0.15 * math.cos((samples - 1 - i) / 7)), 2)
                for i in range(samples)
            ]
        series.append({"key": key, "unit": unit, "values": values})
    return {
        "start": times.rfc3339(start),
        "windowSeconds": int(window_seconds),
        "stepSeconds": step,
        "series": series,
    }


async def pod_metrics(request):
    store = state_of(request).store
    pod = store.get(COLLECTION, request.match_info["name"])
    window = duration_param(request, "window")
    if window is not None and window < 0:
        raise bad_request(f"invalid window {request.query['window']!r}: must not be negative")
    seeded = [m for m in store.document(METRICS) if m.get("pod") == pod["name"]]
    metrics = seeded[0] if seeded else made_up_metrics(pod)
    if window:
        metrics.setdefault("history", made_up_history(metrics, window))
    else:
        metrics.pop("history", None)
    return json_reply(metrics)


def register(app):
    store = app_state(app).store
    store.define(Pods())
    store.define_document(METRICS)
    app.router.add_get("/v1/pods/{name}/metrics", pod_metrics)
