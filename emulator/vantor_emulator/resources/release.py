"""GET /download/: the client build the server hands out (CLIRelease).

The document "release" holds the listing when a test seeds one; else, when the emulator was
started with --releases DIR, DIR/release.json as it is at that moment; otherwise the listing
names the server's own version with no artifacts.
"""
import os

from aiohttp import web

from vantor_emulator.replies import json_reply
from vantor_emulator.state import app_state, state_of

DOCUMENT = "release"
LISTING_FILE = "release.json"


async def get_release(request):
    state = state_of(request)
    release = state.store.single(DOCUMENT)
    if release:
        return json_reply(release)
    listing = os.path.join(state.releases_dir, LISTING_FILE) if state.releases_dir else ""
    if listing and os.path.isfile(listing):
        return web.FileResponse(listing, headers={"Content-Type": "application/json"})
    return json_reply({"version": state.version, "artifacts": []})


def register(app):
    app_state(app).store.define_document(DOCUMENT)
    app.router.add_get("/download/", get_release)
