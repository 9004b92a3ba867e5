"""Single sign-on: the identity provider the server names, and the token exchange after login.

GET  /v1/auth/sso        SSOInfo (document "sso"); 404 when no provider is configured (the default)
POST /v1/auth/exchange   SSOExchangeRequest -> SSOExchangeResponse

Both answer without a token: they are how a user without one gets one. The exchange trusts any
non-empty provider token (the emulator has no provider to ask) and hands out the token the
server demands, or a fresh one when it demands none.
"""
import datetime as dt

from vantor_emulator import minting, tenant, times
from vantor_emulator.replies import ApiFailure, bad_request, json_reply, read_json_object
from vantor_emulator.state import app_state, state_of

DOCUMENT = "sso"
TOKEN_LIFETIME = dt.timedelta(hours=12)


def _provider(request):
    info = state_of(request).store.single(DOCUMENT)
    if info is None:
        raise ApiFailure(404, "single sign-on is not configured", code="not_found")
    return info


async def get_sso(request):
    return json_reply(_provider(request))


async def exchange(request):
    info = _provider(request)
    body = await read_json_object(request)
    if not isinstance(body.get("accessToken"), str) or not body["accessToken"]:
        raise bad_request("accessToken is required")
    state = state_of(request)
    return json_reply(
        {
            "token": state.token or minting.new_credential("vt-"),
            "tenant": info.get("tenant") or tenant.TENANT,
            "subject": tenant.SUBJECT,
            "expiresAt": times.rfc3339(times.now() + TOKEN_LIFETIME),
        }
    )


def register(app):
    app_state(app).store.define_document(DOCUMENT)
    app.router.add_get("/v1/auth/sso", get_sso)
    app.router.add_post("/v1/auth/exchange", exchange)
