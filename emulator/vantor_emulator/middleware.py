"""The layers every API request passes, outermost first:

journal -> scripted replies -> bearer token check -> history of orders -> error mapping ->
resource handler.

Every reply (scripted, error or normal) carries X-Vantor-Version and a fresh X-Request-Id.
"""
import hmac
import uuid

from aiohttp import web

from vantor_emulator import scripting
from vantor_emulator.replies import ApiFailure, error_reply, json_reply
from vantor_emulator.resources import history
from vantor_emulator.state import state_of

CONTROL_PREFIX = "/_emulator/"

# Paths answered without a token: the version, and single sign-on (how a user gets a token).
PUBLIC_PATHS = {"/v1/version", "/v1/auth/sso", "/v1/auth/exchange"}
# The identity provider the emulator also plays is no part of the API: it never asks for the
# API's token.
PUBLIC_PREFIXES = ("/idp/",)


def new_request_id():
    return "req-" + uuid.uuid4().hex[:16]


def _is_control(request):
    return request.path.startswith(CONTROL_PREFIX)


@web.middleware
async def journal_layer(request, handler):
    request["request_id"] = new_request_id()
    if _is_control(request):
        return await handler(request)
    entry = state_of(request).journal.record(request, await request.read(), request["request_id"])
    try:
        response = await handler(request)
    except web.HTTPException as exc:
        entry["status"] = exc.status
        raise
    except Exception:
        entry["status"] = 500
        raise
    # Status 0 marks a connection that was dropped without a reply.
    entry["status"] = 0 if request.get("dropped") else response.status
    if "x-request-id" in request.get("suppressed_headers", set()):
        entry["requestId"] = None
    else:
        entry["requestId"] = response.headers.get("X-Request-Id", request["request_id"])
    return response


@web.middleware
async def script_layer(request, handler):
    if _is_control(request):
        return await handler(request)
    reply = state_of(request).scripts.take(request)
    if reply is None:
        return await handler(request)
    return await scripting.play(reply, request)


def _authorized(request, token):
    given = request.headers.get("Authorization", "")
    return hmac.compare_digest(given.encode(), f"Bearer {token}".encode())


@web.middleware
async def auth_layer(request, handler):
    token = state_of(request).token
    if (
        token
        and not _is_control(request)
        and request.path not in PUBLIC_PATHS
        and not request.path.startswith(PUBLIC_PREFIXES)
    ):
        if not _authorized(request, token):
            return json_reply({"error": "unauthorized"}, status=401)
    return await handler(request)


@web.middleware
async def error_layer(request, handler):
    try:
        return await handler(request)
    except ApiFailure as failure:
        return error_reply(failure)
    except web.HTTPException as exc:
        if exc.status < 400:
            raise
        return json_reply({"error": exc.reason.lower()}, status=exc.status)


async def add_standard_headers(request, response):
    suppressed = request.get("suppressed_headers", set())
    standard = {
        "X-Vantor-Version": state_of(request).version,
        "X-Request-Id": request.get("request_id") or new_request_id(),
    }
    for name, value in standard.items():
        if name.lower() not in suppressed and name not in response.headers:
            response.headers[name] = value


MIDDLEWARES = [journal_layer, script_layer, auth_layer, history.audit_layer, error_layer]
