"""GET /download/: the client build the server hands out (CLIRelease).

The document "release" holds the listing when a test seeds one; otherwise the listing names the
server's own version with no artifacts (the emulator serves no builds).
"""
from vantor_emulator.replies import json_reply
from vantor_emulator.state import app_state, state_of

DOCUMENT = "release"


async def get_release(request):
    state = state_of(request)
    release = state.store.single(DOCUMENT)
    return json_reply(release or {"version": state.version, "artifacts": []})


def register(app):
    app_state(app).store.define_document(DOCUMENT)
    app.router.add_get("/download/", get_release)
