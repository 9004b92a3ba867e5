"""Model stores the tenant brings (S3 buckets, Hugging Face).

GET    /v1/model-stores            page of ModelStore
POST   /v1/model-stores            ModelStore (201)
GET    /v1/model-stores/{name}     ModelStore
DELETE /v1/model-stores/{name}

The platform's probe is answered at once: the store is Ready with the capabilities of its type,
unless the document "model-store-probes" holds the probe's outcome for the store's name:
{"name": NAME, "phase": ..., "message": ..., "capabilities": {...} or absent (not probed)}.
"""
from vantor_emulator import tenant, times
from vantor_emulator.state import app_state
from vantor_emulator.store import ORDER_LIKE, Collection, required_detail

CAPABILITIES = {
    "s3": {"read": True, "write": True, "list": True, "immutableRevision": False},
    "huggingface": {"read": True, "write": True, "list": True, "immutableRevision": True},
}


PROBES = "model-store-probes"


class ModelStores(Collection):
    def __init__(self, store):
        self._store = store
        super().__init__(
            "model-stores",
            label="model store",
            operations=ORDER_LIKE,
            required=("type",),
            choices={"type": tuple(CAPABILITIES)},
        )

    def validate(self, record):
        details = super().validate(record)
        if record.get("type") == "s3":
            s3 = record.get("s3") if isinstance(record.get("s3"), dict) else {}
            details += [required_detail(f"s3.{k}") for k in ("endpoint", "bucket") if not s3.get(k)]
        return details

    def prepare(self, record, previous=None):
        if previous is None:
            for key in ("phase", "message", "capabilities"):
                record.pop(key, None)
            record.update(owner=tenant.SUBJECT, createdAt=times.now_text(), **self._probe(record))
        return record

    def _probe(self, record):
        for probe in self._store.document(PROBES):
            if probe.get("name") == record["name"]:
                return {k: v for k, v in probe.items() if k != "name"}
        return {"phase": "Ready", "capabilities": dict(CAPABILITIES[record["type"]])}


def register(app):
    store = app_state(app).store
    store.define_document(PROBES)
    store.define(ModelStores(store))
