"""Adapters hosted on placements, moving through their pipeline.

GET    /v1/adapters                  page of Adapter
POST   /v1/adapters[?dryRun=true]    Adapter (201), or AdapterDryRunResult (200)
GET    /v1/adapters/{name}           Adapter; each read moves a new adapter one phase on
DELETE /v1/adapters/{name}

An adapter ordered through the API starts Validating and goes, one phase per read of it,
Converting -> AwaitingDeploy -> CanaryGate -> Live (CanaryGate is left out when canary is
false). Live adds the revision "r1" and the alias "<placementRef>/<name>" under which it is
served. Seeded adapters stay as seeded.

Checks on create (400 with field details): at most one source (trainingJobRef, s3, model,
store); s3 needs a sha256 of 64 hex digits; trainingJobRef must name a training job that
Succeeded. The placement is not checked.
"""
import re

from vantor_emulator.orders import Orders
from vantor_emulator.resources.progressed_orders import register_progressed
from vantor_emulator.state import app_state
from vantor_emulator.store import invalid_detail

COLLECTION = "adapters"
SOURCES = ("trainingJobRef", "s3", "model", "store")
SHA256 = re.compile(r"^[0-9a-f]{64}$")
PIPELINE = ("Converting", "AwaitingDeploy", "CanaryGate", "Live")


class Adapters(Orders):
    def __init__(self, store):
        super().__init__(
            COLLECTION, label="adapter", member="adapter", kind="Adapter",
            required=("placementRef",),
        )
        self.store = store
        self.ordered = {}

    def validate(self, record):
        details = super().validate(record)
        sources = [key for key in SOURCES if record.get(key)]
        if len(sources) > 1:
            details.append(invalid_detail(
                "source", "one source only: trainingJobRef, s3, model or store"))
        s3 = record.get("s3")
        if s3 and not SHA256.match(str(s3.get("sha256", ""))):
            details.append(invalid_detail("s3.sha256", "sha256 must be 64 hex digits"))
        job = record.get("trainingJobRef")
        if job:
            found = self.store.find("training-jobs", lambda j: j.get("name") == job)
            if not found or (found[0].get("status") or {}).get("phase") != "Succeeded":
                details.append(invalid_detail(
                    "trainingJobRef", f'training job "{job}" has not succeeded'))
        return details

    def prepare(self, record, previous=None):
        record = super().prepare(record, previous)
        if previous is None:
            record["status"] = {"phase": "Validating"}
            self.ordered[(record["name"], record["createdAt"])] = pipeline_steps(record)
        return record


def pipeline_steps(record):
    phases = [p for p in PIPELINE if p != "CanaryGate" or record.get("canary") is not False]
    steps = [{"phase": phase} for phase in phases]
    steps[-1].update(revision="r1", alias=f"{record['placementRef']}/{record['name']}")
    return steps


def register(app):
    register_progressed(app, Adapters(app_state(app).store), "/v1/adapters")
