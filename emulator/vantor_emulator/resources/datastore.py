"""GET /v1/datastore: the tenant's S3 datastore and its key pair (document "datastore").

The default points at a datastore the emulator does not run; tests that sync seed one that runs.
"""
import secrets

from vantor_emulator import tenant
from vantor_emulator.replies import ApiFailure, json_reply
from vantor_emulator.state import app_state, state_of

DOCUMENT = "datastore"


def default_datastore():
    return [
        {
            "endpoint": "https://s3.vantor.example",
            "bucket": f"{tenant.TENANT}-datastore",
            "region": "eu-central-1",
            "accessKey": "VK" + secrets.token_hex(8).upper(),
            "secretKey": secrets.token_urlsafe(30),
        }
    ]


async def get_datastore(request):
    info = state_of(request).store.single(DOCUMENT)
    if info is None:
        raise ApiFailure(404, "the workspace has no datastore", code="not_found")
    return json_reply(info)


def register(app):
    app_state(app).store.define_document(DOCUMENT, default_datastore)
    app.router.add_get("/v1/datastore", get_datastore)
