"""Storage credentials the platform reads a tenant's own stores with.

GET    /v1/credentials           page of StorageCredential
POST   /v1/credentials           StorageCredential (201)
GET    /v1/credentials/{name}    StorageCredential
DELETE /v1/credentials/{name}    409 while a model store or an own model uses it

The secret part (a Hugging Face token, an S3 secret key) is taken on create and never kept or
shown again; a fingerprint of it identifies the credential.
"""
from vantor_emulator import minting, tenant, times
from vantor_emulator.replies import conflict, no_content
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import ORDER_LIKE, Collection, required_detail

# The members each type needs on create; the last one is the secret.
NEEDS = {"huggingface": ("token",), "s3": ("accessKeyId", "secretAccessKey")}
SECRETS = ("token", "secretAccessKey")


class Credentials(Collection):
    def __init__(self):
        super().__init__(
            "credentials",
            label="credential",
            operations=ORDER_LIKE,
            required=("type",),
            choices={"type": tuple(NEEDS)},
        )

    def validate(self, record):
        details = super().validate(record)
        needs = NEEDS.get(record.get("type"), ())
        return details + [required_detail(k) for k in needs if not record.get(k)]

    def prepare(self, record, previous=None):
        if previous is not None:
            return record
        secret = NEEDS[record["type"]][-1]
        record["fingerprint"] = minting.fingerprint(record[secret])
        for key in SECRETS:
            record.pop(key, None)
        record.update(owner=tenant.SUBJECT, phase="Ready", createdAt=times.now_text())
        record.pop("message", None)
        return record


async def delete_credential(request):
    store = state_of(request).store
    name = request.match_info["name"]
    store.get("credentials", name)
    users = [
        f'{label} "{record["name"]}"'
        for collection, label in (("model-stores", "model store"), ("own-models", "model"))
        for record in store.find(collection, lambda r: r.get("credential") == name)
    ]
    if users:
        raise conflict(f'credential "{name}" is still used by {", ".join(users)}', code="in_use")
    store.delete("credentials", name)
    return no_content()


def register(app):
    app_state(app).store.define(Credentials())
    app.router.add_delete("/v1/credentials/{name}", delete_credential)
