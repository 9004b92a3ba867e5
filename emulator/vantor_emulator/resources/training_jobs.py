"""Training jobs that run: phases, epochs and loss, the artifact, publication and failures.

GET    /v1/training-jobs                  page of TrainingJob
POST   /v1/training-jobs[?dryRun=true]    TrainingJob (201), or TrainingDryRunResult (200)
GET    /v1/training-jobs/{name}           TrainingJob; each read moves a running job one step on
DELETE /v1/training-jobs/{name}           cancels (removes) the job, its pod and its run

A job ordered through the API starts Pending and then, one step per read of the job (what a
follow does on every poll), runs through its epochs (training.epochs, default 3) with a falling
loss, publishes (when it has publish) and ends Succeeded with its artifact: output's bucket and
key, or the platform's artifact bucket. Publication asks the model stores ("model-stores"): a
store that exists and whose capabilities do not deny write takes the artifact; otherwise the
fallback is tried; when no store takes it the job still succeeds and keeps the artifact as the
model "<name>-adapter". A flavor that is full (available false, outside a room) fails the job at
its first step with the category "order".

While it runs a job has one pod, "<name>-worker-0" (owner kind "training"), whose log gets a line
per step; when the job ends the pod goes and the log is persisted (the "training-logs" document)
at s3://vantor-logs/training/<name>.log, which status.log names.

Seeding: a job may be given a script, the document "training-scripts" with items
{"training": NAME, "steps": [TrainingJobStatus, ...]}; each read of the job then takes the next
status of its script (the last one stays), for seeded jobs too. A script seeded before the job
is submitted replaces the job's own steps. Seeded jobs without a script stay as seeded.
"""
import hashlib

from vantor_emulator import times
from vantor_emulator.orders import Orders
from vantor_emulator.progression import Progression, read_order
from vantor_emulator.replies import json_reply, no_content
from vantor_emulator.resources import compute
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import invalid_detail

COLLECTION = "training-jobs"
SCRIPTS = "training-scripts"
PODS = "pods"
POD_LOGS = "pod-logs"
TRAINING_LOGS = "training-logs"
EMPTY_S3_REF = {"bucket": "", "key": ""}
DEFAULT_EPOCHS = 3
ARTIFACT_BUCKET = "vantor-artifacts"
LOG_BUCKET = "vantor-logs"
TERMINAL = ("Succeeded", "Failed")
PROGRESSION_KEY = "vantor_training_progression"


class TrainingJobs(Orders):
    def __init__(self, store):
        super().__init__(
            COLLECTION,
            label="training job",
            member="trainingJob",
            kind="TrainingJob",
            choices={"canary": ("auto", "none")},
        )
        self.store = store
        # Steps of jobs just ordered, by (name, createdAt): a dry run is never stored, so only the
        # stored job ever picks its steps up.
        self.ordered = {}

    def validate(self, record):
        details = super().validate(record)
        workers = record.get("workers", 1)
        if not isinstance(workers, int) or isinstance(workers, bool) or workers < 0:
            details.append(invalid_detail("workers", "workers must be a count"))
        return details

    def fill(self, record):
        record.setdefault("baseModel", "")
        record.setdefault("data", dict(EMPTY_S3_REF))
        record.setdefault("output", dict(EMPTY_S3_REF))
        workers = record.get("workers") or 1
        record["workers"] = workers
        record["class"] = "cluster" if workers > 1 else "dedicated"
        flavor = compute.find_flavor(self.store, record.get("flavor", ""))
        if flavor is not None:
            record["resources"] = compute.booked_resources(flavor)

    def prepare(self, record, previous=None):
        record = super().prepare(record, previous)
        if previous is None:
            self.ordered[(record["name"], record["createdAt"])] = default_steps(self.store, record)
        return record


# ---- the steps of a job ----


def _digest(record):
    return hashlib.sha256(f"{record['name']}@{record.get('createdAt', '')}".encode()).hexdigest()


def _loss(epoch):
    return f"{2.0 / (epoch + 1) + 0.15:.4f}"


def _full_flavor(store, record):
    flavor = compute.find_flavor(store, record.get("flavor", ""))
    if record.get("reservation") or flavor is None:
        return None
    return flavor if flavor.get("available") is False else None


def _publish_to(store, ref):
    """The PublishResult of offering the artifact to one store."""
    name = ref.get("store", "")
    result = {"store": name, "path": ref.get("path", "")}
    found = store.find("model-stores", lambda s: s.get("name") == name)
    if not found:
        return dict(result, state="Refused", reason="StoreNotFound",
                    message=f'model store "{name}" does not exist')
    if (found[0].get("capabilities") or {}).get("write") is False:
        return dict(result, state="Refused", reason="NotWritable",
                    message="the store's credential may not write")
    revision = hashlib.sha256(f"{name}:{result['path']}".encode()).hexdigest()[:12]
    return dict(result, state="Published", revision=revision, publishedAt=times.now_text())


def _publication(store, record, digest):
    publish = record["publish"]
    primary = _publish_to(store, publish.get("primary") or {})
    publication = {
        "requestedStore": primary["store"],
        "primary": primary,
        "model": f"{record['name']}-adapter",
        "files": 2,
        "bytes": 167772160,
        "digest": "sha256:" + digest,
    }
    if primary["state"] == "Published":
        return publication
    if publish.get("fallback"):
        fallback = _publish_to(store, publish["fallback"])
        publication["fallback"] = fallback
        if fallback["state"] == "Published":
            publication["usedFallback"] = True
            return publication
    publication["reason"] = "NoStoreAccepted"
    return publication


def _artifact(record, digest):
    output = record.get("output") or {}
    if output.get("bucket") and output.get("key"):
        s3 = {"bucket": output["bucket"], "key": output["key"]}
        if output.get("endpoint"):
            s3["endpoint"] = output["endpoint"]
    else:
        s3 = {"bucket": ARTIFACT_BUCKET, "key": f"training/{record['name']}/adapter.safetensors"}
    return {"s3": s3, "sha256": digest}


def default_steps(store, record):
    """The statuses a job ordered through the API runs through after Pending."""
    full = _full_flavor(store, record)
    if full is not None:
        return [
            {
                "phase": "Failed",
                "failure": {
                    "category": "order",
                    "reason": "NoCapacity",
                    "exitCode": None,
                    "message": f'flavor "{full["name"]}" has no free capacity',
                },
            }
        ]
    epochs = (record.get("training") or {}).get("epochs") or DEFAULT_EPOCHS
    started = times.now_text()
    steps = [{"phase": "Running", "progress": {"epoch": 0, "epochs": epochs}, "startedAt": started}]
    for epoch in range(1, epochs + 1):
        progress = {"epoch": epoch, "epochs": epochs, "loss": _loss(epoch)}
        steps.append({"phase": "Running", "progress": progress, "startedAt": started})
    last = steps[-1]["progress"]
    digest = _digest(record)
    done = {"phase": "Succeeded", "progress": last, "startedAt": started,
            "artifact": _artifact(record, digest)}
    if record.get("publish"):
        primary = record["publish"].get("primary") or {}
        steps.append({"phase": "Publishing", "progress": last, "startedAt": started,
                      "message": f"publishing to {primary.get('store')}:{primary.get('path')}"})
        done["publication"] = _publication(store, record, digest)
    steps.append(done)
    return steps


# ---- the job's pod and log ----


def _pod_name(name):
    return f"{name}-worker-0"


def _log_line(status):
    words = [status.get("phase", "")]
    progress = status.get("progress")
    if progress:
        words.append(f"epoch {progress.get('epoch', 0)}/{progress.get('epochs', 0)}")
        if progress.get("loss"):
            words.append(f"loss {progress['loss']}")
    if status.get("message"):
        words.append(status["message"])
    return {"time": times.now_text(), "text": " ".join(w for w in words if w)}


def _log_record(store, pod):
    return next((r for r in store.document(POD_LOGS) if r.get("pod") == pod), None)


def _write_pod_log(store, pod, lines, ended=False):
    records = [r for r in store.document(POD_LOGS) if r.get("pod") != pod]
    records.append({"pod": pod, "container": "main", "lines": lines, "ended": ended})
    store.set_document(POD_LOGS, records)


def _note_step(store, name, status):
    """Keeps the job's pod and log in step with its status."""
    pod = _pod_name(name)
    logged = _log_record(store, pod)
    lines = (logged or {}).get("lines", []) + [_log_line(status)]
    if status.get("phase") not in TERMINAL:
        if not store.exists(PODS, pod):
            store.seed(PODS, [{
                "name": pod,
                "owner": {"kind": "training", "name": name},
                "phase": "Running",
                "containers": [{"name": "main"}],
                "createdAt": times.now_text(),
            }])
        _write_pod_log(store, pod, lines)
        return
    _remove_pod(store, name)
    location = {"bucket": LOG_BUCKET, "key": f"training/{name}.log"}
    kept = [r for r in store.document(TRAINING_LOGS) if r.get("training") != name]
    kept.append({"training": name, "location": f"s3://{LOG_BUCKET}/{location['key']}",
                 "lines": lines})
    store.set_document(TRAINING_LOGS, kept)
    status.setdefault("log", location)
    status.setdefault("finishedAt", times.now_text())


def _remove_pod(store, name):
    pod = _pod_name(name)
    if store.exists(PODS, pod):
        store.delete(PODS, pod)
    store.set_document(POD_LOGS, [r for r in store.document(POD_LOGS) if r.get("pod") != pod])


# ---- routes ----


def _script(store, name):
    return next((s for s in store.document(SCRIPTS) if s.get("training") == name), None)


async def get_job(request):
    store = state_of(request).store
    collection = store.collection(COLLECTION)
    progression = request.app[PROGRESSION_KEY]

    def script(record):
        found = _script(store, record["name"])
        return None if found is None else found.get("steps") or []

    def on_step(record, status):
        before = record.get("status") or {}
        if before.get("phase") not in TERMINAL:
            _note_step(store, record["name"], status)
            return
        # The last step again: what the end of the run added stays.
        for key in ("log", "finishedAt"):
            if key in before:
                status.setdefault(key, before[key])

    name = request.match_info["name"]
    return json_reply(read_order(store, progression, collection, name, script, on_step))


async def cancel_job(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.delete(COLLECTION, name)
    request.app[PROGRESSION_KEY].forget(name)
    _remove_pod(store, name)
    return no_content()


def register(app):
    state = app_state(app)
    store = state.store
    store.define(TrainingJobs(store))
    store.define_document(SCRIPTS)
    progression = Progression()
    app[PROGRESSION_KEY] = progression
    jobs = store.collection(COLLECTION)
    state.on_reset(progression.reset)
    state.on_reset(jobs.ordered.clear)
    app.router.add_get("/v1/training-jobs/{name}", get_job)
    app.router.add_delete("/v1/training-jobs/{name}", cancel_job)
