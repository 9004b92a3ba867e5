"""Training jobs.

GET    /v1/training-jobs                  page of TrainingJob
POST   /v1/training-jobs[?dryRun=true]    TrainingJob (201), or TrainingDryRunResult (200)
GET    /v1/training-jobs/{name}           TrainingJob
DELETE /v1/training-jobs/{name}           cancels (removes) the job
"""
from vantor_emulator.orders import Orders
from vantor_emulator.resources import compute
from vantor_emulator.state import app_state
from vantor_emulator.store import invalid_detail

EMPTY_S3_REF = {"bucket": "", "key": ""}


class TrainingJobs(Orders):
    def __init__(self, store):
        super().__init__(
            "training-jobs",
            label="training job",
            member="trainingJob",
            kind="TrainingJob",
            choices={"canary": ("auto", "none")},
        )
        self.store = store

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


def register(app):
    store = app_state(app).store
    store.define(TrainingJobs(store))
