"""Placements that live: phases that move on over time, and the pods that run them.

An order made through the API starts Pending and becomes Ready once its engine has had time to
start (START_SECONDS). Every start begins that wait again: the order, a resume, a restart, a
rollback, and a change of image, command, arguments, environment, flavor or replica count.
While it starts and runs, the placement has one pod per replica (owner kind "placement"); a new
start replaces them. A suspended placement has the phase Suspended and no pods; an order queued
with waitForCapacity stays AwaitingCapacity, without pods, until its flavor is available again
(seed the "flavors" document to free it), and so does a resume while the flavor is full. A
placement whose room was ended under it is Displaced, without pods, until it is resumed.
When a reply first shows a placement Ready, Failed or Displaced, the platform's move is recorded
in the history (resources/history.py). A start of a placement named in the "placement-failures" document ({"placement", "message"})
ends Failed instead of Ready: its pods and its reservation go, status.message is the seeded
message and timeline.failedAt the moment the start ran out; the next start (an update, a
restart, a resume) fails the same way while the entry stays.

Placements and pods that a test seeds are left exactly as seeded: tests set the state they need.

DELETE /v1/model-placements/{name}   removes the placement and the pods it ran
GET    /v1/pods                      brings the pods of every living placement up to date first
PUT    /_emulator/placements/lifecycle {"startSeconds": N}  how long an engine takes to start
"""
import datetime as dt
import hashlib
import time

from vantor_emulator import tenant, times
from vantor_emulator.replies import bad_request, json_reply, no_content, read_json_object
from vantor_emulator.resources import compute, history, placements
from vantor_emulator.state import app_state, state_of

COLLECTION = placements.COLLECTION
PODS = "pods"
FAILURES = "placement-failures"
START_SECONDS = 3.0
CARD_MEMORY_MIB = 32 * 1024
# Changes of an order that start its engine again.
RESTARTING_MEMBERS = ("flavor", "replicas")
RESTARTING_SERVING = ("image", "command", "args", "env")
# The phases the platform moves a placement to by itself; each move is a history event.
PLATFORM_PHASES = ("Ready", "Failed", "Displaced")
# Status members worked out from the phase whenever the placement is read.
DERIVED_STATUS = (
    "message",
    "reservation",
    "inferenceService",
    "workspace",
    "exposeURL",
    "download",
    "runningImages",
)


class Life:
    """What the emulator knows of one placement it runs: when its current start began."""

    def __init__(self, created_at, started_at):
        self.created_at = created_at
        self.started_at = started_at  # epoch seconds; None while suspended or queued
        self.suspended_at = None
        self.restarted_at = ""
        self.displaced = ""  # why the platform took the capacity away (a room that was ended)
        self.release_seen = ""
        self.generation = 1
        self.pods = []  # names of the pods made for it
        self.reported_phase = None  # the phase a reply last showed

    def start(self, moment):
        self.started_at = moment
        self.suspended_at = None
        self.displaced = ""
        self.generation += 1


class Lifecycle:
    def __init__(self):
        self.start_seconds = START_SECONDS
        self.lives = {}

    def reset(self):
        self.start_seconds = START_SECONDS
        self.lives.clear()

    # ---- changes of an order (called from the collection's prepare) ----

    def note_order(self, record):
        queued = record.get("status", {}).get("phase") == "AwaitingCapacity"
        self.lives[record["name"]] = Life(record.get("createdAt"), None if queued else time.time())

    def note_change(self, store, record, previous):
        life = self.lives.get(record["name"])
        if life is None or life.created_at != record.get("createdAt"):
            return
        now = time.time()
        if record.get("desiredState") == "Suspended":
            if life.suspended_at is None:
                life.started_at, life.suspended_at = None, now
            return
        if previous.get("desiredState") == "Suspended" or life.started_at is None:
            # A resume books the flavor again and may have to wait for it, like a new order.
            if _flavor_full(store, record):
                life.started_at, life.suspended_at = None, None
            else:
                life.start(now)
            return
        if _engine_changed(record, previous):
            life.start(now)

    # ---- reading ----

    def present(self, record, store):
        """The record with its living status; leaves records it does not run alone."""
        life = self._life_of(record, store)
        if life is None:
            return record
        self._notice_release(life, record)
        self._notice_restart(life, record)
        self._release_queue(life, record, store)
        failure = _failure(store, record["name"])
        phase = self._phase(life, record, failure)
        if phase != life.reported_phase:
            if life.reported_phase is not None and phase in PLATFORM_PHASES:
                history.record_phase(store, "ModelPlacement", record["name"], phase)
            life.reported_phase = phase
        status = record.setdefault("status", {})
        for key in DERIVED_STATUS:
            status.pop(key, None)
        status.update(_status_fields(record, life, phase, self.start_seconds))
        if phase == "Failed":
            status["message"] = failure.get("message") or "the engine did not start"
        self._sync_pods(store, record, life, phase)
        if phase == "Ready" and record.get("serving"):
            status["runningImages"] = [_running_image(pod, record) for pod in life.pods]
        return record

    def refresh(self, store):
        """Brings every living placement (and so its pods) up to date."""
        for record in store.find(COLLECTION, lambda r: r.get("name") in self.lives):
            self.present(record, store)

    def forget(self, store, name):
        life = self.lives.pop(name, None)
        if life is None:
            return
        for pod in life.pods:
            if store.exists(PODS, pod):
                store.delete(PODS, pod)

    def _life_of(self, record, store):
        life = self.lives.get(record.get("name"))
        if life is None or life.created_at != record.get("createdAt"):
            return None
        # A dry run's record is never stored: only the stored order lives.
        stored = store.find(COLLECTION, lambda r: r.get("name") == record["name"])
        if not stored or stored[0].get("createdAt") != life.created_at:
            return None
        return life

    def _notice_release(self, life, record):
        """A room ended under the placement releases it (the reservations module says so)."""
        status = record.get("status") or {}
        released = (status.get("timeline") or {}).get("releasedAt", "")
        message = status.get("message", "")
        if released and released != life.release_seen and message.startswith("released:"):
            life.release_seen = released
            life.started_at, life.suspended_at, life.displaced = None, None, message

    def _notice_restart(self, life, record):
        restarted = (record.get("status", {}).get("timeline") or {}).get("restartedAt", "")
        if restarted and restarted != life.restarted_at:
            life.restarted_at = restarted
            if life.suspended_at is None and life.started_at is not None:
                life.start(time.time())

    def _release_queue(self, life, record, store):
        queued = life.started_at is None and life.suspended_at is None and not life.displaced
        if queued and not _flavor_full(store, record):
            life.start(time.time())

    def _phase(self, life, record, failure):
        if life.suspended_at is not None:
            return "Suspended"
        if life.displaced:
            return "Displaced"
        if life.started_at is None:
            return "AwaitingCapacity"
        if time.time() - life.started_at < self.start_seconds:
            return "Pending"
        return "Failed" if failure is not None else "Ready"

    def _sync_pods(self, store, record, life, phase):
        wanted = []
        if phase in ("Pending", "Ready"):
            wanted = [_pod(record, life, i, phase) for i in range(_replicas(record))]
        names = [pod["name"] for pod in wanted]
        for stale in life.pods:
            if stale not in names and store.exists(PODS, stale):
                store.delete(PODS, stale)
        if wanted:
            store.seed(PODS, wanted)
        life.pods = names


def _failure(store, name):
    """The seeded failure of the placement's starts, or None."""
    for failure in store.document(FAILURES):
        if failure.get("placement") == name:
            return failure
    return None


def _replicas(record):
    return max(int(record.get("replicas") or 1), 1)


def _flavor_full(store, record):
    if record.get("reservation"):
        return False
    flavor = compute.find_flavor(store, record.get("flavor", ""))
    return flavor is not None and flavor.get("available") is False


def _engine_changed(record, previous):
    if any(record.get(k) != previous.get(k) for k in RESTARTING_MEMBERS):
        return True
    now, before = record.get("serving") or {}, previous.get("serving") or {}
    return any(now.get(k) != before.get(k) for k in RESTARTING_SERVING)


def _moment_text(epoch):
    return times.rfc3339(dt.datetime.fromtimestamp(epoch, times.UTC))


def _status_fields(record, life, phase, start_seconds):
    """The status members that follow from the phase, as the platform fills them."""
    name = record["name"]
    serving = record.get("serving") or {}
    fields = {"phase": phase, "message": life.displaced or _MESSAGES[phase]}
    timeline = dict((record.get("status") or {}).get("timeline") or {})
    if life.started_at is not None:
        fields["reservation"] = record.get("reservation") or f"{name}-capacity"
        timeline["reservedAt"] = _moment_text(life.started_at)
        if phase == "Ready":
            timeline["runningAt"] = _moment_text(life.started_at + start_seconds)
        else:
            timeline.pop("runningAt", None)
        if phase == "Failed":
            timeline["failedAt"] = _moment_text(life.started_at + start_seconds)
            del fields["reservation"]  # a failed start gives its capacity back
        else:
            timeline.pop("failedAt", None)
    if life.suspended_at is not None:
        timeline["releasedAt"] = _moment_text(life.suspended_at)
        timeline.pop("runningAt", None)
    if timeline:
        fields["timeline"] = timeline
    if record.get("model"):
        fields["inferenceService"] = name
        if phase == "Pending" and life.started_at is not None:
            fields["download"] = _download(life.started_at, start_seconds)
    if serving.get("workspace"):
        fields["workspace"] = f"{name}-workspace"
    if serving.get("expose"):
        fields["exposeURL"] = f"https://{name}.{tenant.ZONE}/"
    return fields


_MESSAGES = {
    "Pending": "capacity reserved - pulling the image and starting the engine",
    "Ready": "the engine answers its health check",
    "Failed": "the engine did not start",
    "Suspended": "suspended - the capacity is released, the workspace is kept",
    "AwaitingCapacity": "queued: the flavor is full, the order starts when capacity frees up",
}

_MODEL_GIB = 54


def _download(started_at, start_seconds):
    share = min(max((time.time() - started_at) / max(start_seconds, 0.001), 0.0), 0.99)
    done = round(_MODEL_GIB * share, 1)
    return {
        "done": f"{done} GiB",
        "total": f"{_MODEL_GIB} GiB",
        "percent": int(share * 100),
        "rate": "1.2 GB/s",
        "eta": f"{max(int(start_seconds * (1 - share)), 0)}s",
        "updatedAt": times.now_text(),
    }


def _pod_suffix(record, life):
    seed = f"{record['name']}/{life.generation}".encode()
    return hashlib.sha256(seed).hexdigest()[:5]


def _pod_gpu(record, index):
    resources = record.get("resources") or {}
    memory_mib = int(resources.get("memoryGiB") or 0) * 1024
    if not memory_mib:
        return []
    gpu = {
        "card": f"card{index % 8}",
        "bookedMemoryMiB": memory_mib,
        "cardMemoryMiB": max(CARD_MEMORY_MIB, memory_mib),
    }
    if resources.get("computeShare"):
        gpu["bookedComputeShare"] = resources["computeShare"]
        gpu["shared"] = True
    return [gpu]


def _pod(record, life, index, phase):
    running = phase == "Ready"
    pod = {
        "name": f"{record['name']}-{_pod_suffix(record, life)}-{index}",
        "owner": {"kind": "placement", "name": record["name"]},
        "role": "engine",
        "phase": "Running" if running else "Pending",
        "ready": "1/1" if running else "0/1",
        "createdAt": _moment_text(life.started_at),
        "containers": [
            {"name": "engine", "kind": "app", "state": "running" if running else "waiting"}
        ],
    }
    if not running:
        pod["containers"][0]["reason"] = "ContainerCreating"
    gpu = _pod_gpu(record, index)
    if gpu:
        pod["gpu"] = gpu
    return pod


def _running_image(pod_name, record):
    image = record["serving"]["image"]
    entry = {"pod": pod_name, "container": "engine", "image": image}
    if "@" in image:
        entry["digest"] = image.split("@", 1)[1]
    return entry


class LivingPlacements(placements.Placements):
    """The placements collection whose orders the lifecycle runs."""

    def __init__(self, store, lifecycle):
        super().__init__(store)
        self.lifecycle = lifecycle

    def prepare(self, record, previous=None):
        record = super().prepare(record, previous)
        if previous is None:
            self.lifecycle.note_order(record)
        else:
            self.lifecycle.note_change(self.store, record, previous)
        return record

    def present(self, record, store):
        return self.lifecycle.present(super().present(record, store), store)


def _lifecycle(request):
    return request.app[LIFECYCLE_KEY]


async def delete_placement(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.delete(COLLECTION, name)
    _lifecycle(request).forget(store, name)
    return no_content()


async def list_pods(request):
    store = state_of(request).store
    _lifecycle(request).refresh(store)
    return json_reply(store.list_page(PODS, request.query))


async def set_lifecycle(request):
    body = await read_json_object(request)
    seconds = body.get("startSeconds")
    if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or seconds < 0:
        raise bad_request('lifecycle wants {"startSeconds": N} with N >= 0')
    _lifecycle(request).start_seconds = float(seconds)
    return no_content()


LIFECYCLE_KEY = "vantor_placement_lifecycle"


def register(app):
    state = app_state(app)
    lifecycle = Lifecycle()
    app[LIFECYCLE_KEY] = lifecycle
    state.on_reset(lifecycle.reset)
    state.store.define(LivingPlacements(state.store, lifecycle))
    state.store.define_document(FAILURES)
    app.router.add_delete("/v1/model-placements/{name}", delete_placement)
    app.router.add_get("/v1/pods", list_pods)
    app.router.add_put("/_emulator/placements/lifecycle", set_lifecycle)

