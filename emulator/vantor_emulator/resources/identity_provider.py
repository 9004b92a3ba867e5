"""An OAuth 2.0 identity provider speaking the device authorization grant (RFC 8628).

It stands for the provider a server names in its SSOInfo (seed the "sso" document with
deviceAuthorizationEndpoint = <emulator>/idp/device and tokenEndpoint = <emulator>/idp/token).

POST /idp/device   form client_id, scope -> device_code, user_code, verification_uri(_complete),
                   expires_in, interval (taken from the "idp" document)
POST /idp/token    form grant_type (the device code grant), device_code, client_id

The "idp" document (one record) drives what the token endpoint answers, poll by poll:
  clientID     the client id the provider accepts (default "vantor-cli")
  interval     seconds between polls it asks for (default 5; 0 leaves the member out)
  expiresIn    lifetime of a grant in seconds (default 600; 0 leaves the member out and never
               expires a grant)
  polls        one outcome per poll of a grant, in order: "pending", "slow_down", "approve",
               "deny", "expire" (default none)
  afterwards   the outcome of every poll after the listed ones (default "pending")
  accessToken  the access token "approve" hands out (default one derived from the device code)
  completeUri  false leaves verification_uri_complete out (default true)

Every grant is kept in the "idp-grants" document with the number of polls it received.
"""
import secrets
import time

from aiohttp import web

from vantor_emulator.state import app_state, state_of

SETTINGS = "idp"
GRANTS = "idp-grants"
DEVICE_CODE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"
DEFAULT_SETTINGS = {"clientID": "vantor-cli", "interval": 5, "expiresIn": 600}

OUTCOME_ERRORS = {
    "pending": "authorization_pending",
    "slow_down": "slow_down",
    "deny": "access_denied",
    "expire": "expired_token",
}


def _settings(request):
    settings = dict(DEFAULT_SETTINGS)
    settings.update(state_of(request).store.single(SETTINGS) or {})
    return settings


def _oauth_error(code, status=400, description=None):
    body = {"error": code}
    if description:
        body["error_description"] = description
    return web.json_response(body, status=status, headers={"Cache-Control": "no-store"})


async def device_authorization(request):
    form = await request.post()
    settings = _settings(request)
    if form.get("client_id") != settings["clientID"]:
        return _oauth_error("invalid_client", status=401, description="unknown client")
    device_code = secrets.token_urlsafe(24)
    user_code = "-".join(secrets.token_hex(2).upper() for _ in range(2))
    verify = f"{request.scheme}://{request.host}/idp/activate"
    reply = {
        "device_code": device_code,
        "user_code": user_code,
        "verification_uri": verify,
    }
    if settings.get("completeUri", True):
        reply["verification_uri_complete"] = f"{verify}?user_code={user_code}"
    if settings["expiresIn"]:
        reply["expires_in"] = settings["expiresIn"]
    if settings["interval"]:
        reply["interval"] = settings["interval"]
    store = state_of(request).store
    grants = store.document(GRANTS)
    grants.append(
        {
            "deviceCode": device_code,
            "userCode": user_code,
            "scope": form.get("scope", ""),
            "issuedAt": time.time(),
            "polls": 0,
        }
    )
    store.set_document(GRANTS, grants)
    return web.json_response(reply, headers={"Cache-Control": "no-store"})


async def token(request):
    form = await request.post()
    settings = _settings(request)
    if form.get("grant_type") != DEVICE_CODE_GRANT:
        return _oauth_error("unsupported_grant_type")
    if form.get("client_id") != settings["clientID"]:
        return _oauth_error("invalid_client", status=401)
    store = state_of(request).store
    grants = store.document(GRANTS)
    grant = next((g for g in grants if g["deviceCode"] == form.get("device_code")), None)
    if grant is None:
        return _oauth_error("invalid_grant", description="unknown device code")
    index = grant["polls"]
    grant["polls"] += 1
    store.set_document(GRANTS, grants)
    expired = settings["expiresIn"] and time.time() - grant["issuedAt"] > settings["expiresIn"]
    script = settings.get("polls", [])
    outcome = script[index] if index < len(script) else settings.get("afterwards", "pending")
    if expired:
        outcome = "expire"
    if outcome == "approve":
        access = settings.get("accessToken") or "idp-" + grant["deviceCode"][:12]
        return web.json_response(
            {"access_token": access, "token_type": "Bearer", "expires_in": 300},
            headers={"Cache-Control": "no-store"},
        )
    return _oauth_error(OUTCOME_ERRORS.get(outcome, outcome))


def register(app):
    store = app_state(app).store
    store.define_document(SETTINGS)
    store.define_document(GRANTS)
    app.router.add_post("/idp/device", device_authorization)
    app.router.add_post("/idp/token", token)
