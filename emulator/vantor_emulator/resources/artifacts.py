"""GET /download/{name}: the builds of this program that a release listing points at.

A file uploaded through the control API is served first; else, under --releases DIR, the file
DIR/{name} (a plain file name: no path, nothing hidden).

The listing itself is the "release" document (resources/release.py), seeded by a test with every
field it wants: a real digest, a wrong one, a missing one. The bytes of each artifact are
uploaded through the control API and served as given, without a token check of their own beyond
the emulator's.

PUT    /_emulator/artifacts/{name}[?cutAfter=N]  the request body becomes /download/{name}; with
                                                 cutAfter the reply announces the whole length
                                                 but the connection closes after N bytes
DELETE /_emulator/artifacts                      forget every uploaded file (a reset does too)
"""
import os

from aiohttp import web

from vantor_emulator.replies import bad_request, no_content, not_found
from vantor_emulator.state import app_state, state_of

FILES_KEY = "vantor_artifact_files"
CONTROL_PATH = "/_emulator/artifacts"


class _File:
    def __init__(self, data, cut_after):
        self.data = data
        self.cut_after = cut_after


def _files(request):
    return request.app[FILES_KEY]


def _cut_after(request):
    text = request.query.get("cutAfter")
    if text is None:
        return None
    try:
        value = int(text)
    except ValueError as exc:
        raise bad_request(f"invalid cutAfter {text!r}") from exc
    if value < 0:
        raise bad_request(f"invalid cutAfter {text!r}")
    return value


async def put_file(request):
    # Read as a stream: a build is larger than the limit the application sets on bodies.
    data = bytearray()
    async for chunk in request.content.iter_chunked(1 << 20):
        data.extend(chunk)
    _files(request)[request.match_info["name"]] = _File(bytes(data), _cut_after(request))
    return no_content()


async def clear_files(request):
    _files(request).clear()
    return no_content()


async def get_file(request):
    name = request.match_info["name"]
    found = _files(request).get(name)
    if found is None:
        released = _released_file(request, name)
        if released is None:
            raise not_found("artifact", name)
        return web.FileResponse(released, headers={"Content-Type": "application/octet-stream"})
    if found.cut_after is None:
        return web.Response(body=found.data, content_type="application/octet-stream")
    # A transfer that breaks off: the promised length never arrives.
    response = web.StreamResponse(
        headers={"Content-Type": "application/octet-stream", "Content-Length": str(len(found.data))}
    )
    await response.prepare(request)
    await response.write(found.data[: found.cut_after])
    request.transport.close()
    return response


def _released_file(request, name):
    directory = state_of(request).releases_dir
    if not directory or name.startswith(".") or "/" in name or "\\" in name:
        return None
    path = os.path.join(directory, name)
    return path if os.path.isfile(path) else None


def register(app):
    files = {}
    app[FILES_KEY] = files
    app_state(app).on_reset(files.clear)
    app.router.add_put(CONTROL_PATH + "/{name}", put_file)
    app.router.add_delete(CONTROL_PATH, clear_files)
    app.router.add_get("/download/{name}", get_file)
