"""GET /v1/version: the server's build version and API version."""
from vantor_emulator.replies import json_reply
from vantor_emulator.state import state_of


async def get_version(request):
    return json_reply(state_of(request).version_info())


def register(app):
    app.router.add_get("/v1/version", get_version)
