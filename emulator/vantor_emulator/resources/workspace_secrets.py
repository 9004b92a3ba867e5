"""Workspace secrets: named sets of environment variables for the tenant's containers.

GET    /v1/secrets           page of WorkspaceSecret
GET    /v1/secrets/{name}    WorkspaceSecret (the variable names, never the values)
PUT    /v1/secrets/{name}    creates (201) or replaces (200) it
DELETE /v1/secrets/{name}        409 while an order names it

The values are taken and dropped: only the names of the variables are kept. Which orders use a
secret is worked out when it is read.
"""
from vantor_emulator import tenant, times
from vantor_emulator.replies import conflict, no_content
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import DELETE, GET, LIST, PUT, Collection

COLLECTION = "secrets"


def _invalid_data():
    message = "data must map variable names to text values"
    return [{"field": "data", "reason": "invalid", "message": message}]


def secret_names_of(order):
    """Workspace secrets a placement or training job names."""
    serving = order.get("serving") or {}
    container = order.get("container") or {}
    names = list(serving.get("secretRefs", [])) + list(container.get("secretRefs", []))
    expose = serving.get("expose") or {}
    if expose.get("authSecretRef"):
        names.append(expose["authSecretRef"])
    return names


class WorkspaceSecrets(Collection):
    def __init__(self):
        super().__init__(
            COLLECTION,
            label="secret",
            operations={LIST, GET, PUT, DELETE},
        )

    def validate(self, record):
        details = super().validate(record)
        data = record.get("data")
        if data is not None and not (
            isinstance(data, dict) and all(isinstance(v, str) for v in data.values())
        ):
            details += _invalid_data()
        return details

    def prepare(self, record, previous=None):
        data = record.pop("data", None)
        if data:
            record["keys"] = sorted(data)
        elif previous is not None and "keys" not in record:
            record["keys"] = previous.get("keys", [])
        now = times.now_text()
        record["owner"] = tenant.SUBJECT
        record["createdAt"] = previous.get("createdAt", now) if previous else now
        record["updatedAt"] = now
        record.pop("usedBy", None)
        return record

    def present(self, record, store):
        users = users_of(store, record["name"])
        if users:
            record["usedBy"] = users
        return record


def users_of(store, name):
    """The placements and training jobs that name the secret."""
    return [
        order["name"]
        for collection in ("model-placements", "training-jobs")
        for order in store.find(collection, lambda o: name in secret_names_of(o))
    ]


async def delete_secret(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.get(COLLECTION, name)
    users = users_of(store, name)
    if users:
        raise conflict(f'secret "{name}" is still named by {", ".join(users)}', code="in_use")
    store.delete(COLLECTION, name)
    return no_content()


def register(app):
    app_state(app).store.define(WorkspaceSecrets())
    app.router.add_delete("/v1/secrets/{name}", delete_secret)
