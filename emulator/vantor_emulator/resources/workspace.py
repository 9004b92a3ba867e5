"""The tenant's workspace: its gateway, the gateway's admin key and the source allowlist.

GET /v1/workspace               WorkspaceInfo        (document "workspace")
GET /v1/workspace/admin-key     WorkspaceAdminKey    (document "workspace-admin-key")
GET /v1/workspace/access        WorkspaceAccess      (document "workspace-access")
PUT /v1/workspace/access        WorkspaceAccess -> WorkspaceAccess

A change of the allowlist must carry the revision it was read at: any other revision (or none)
is a 409, since someone else changed it in between. The reply says whether the caller's own
address is allowed.
"""
import ipaddress
import secrets

from vantor_emulator import tenant
from vantor_emulator.replies import ApiFailure, bad_request, conflict, json_reply, read_json_object
from vantor_emulator.state import app_state, state_of
from vantor_emulator.store import invalid_detail, required_detail

INFO = "workspace"
ADMIN_KEY = "workspace-admin-key"
ACCESS = "workspace-access"
PUBLIC_PATHS = ["/healthz", "/.well-known/"]


def default_info():
    return [
        {
            "tenant": tenant.TENANT,
            "teamAlias": f"{tenant.TENANT}-team",
            "gatewayURL": tenant.GATEWAY_URL,
            "managementURL": tenant.MANAGEMENT_URL,
            "adminIdentity": "Ready",
            "adminUserId": f"{tenant.TENANT}-admin",
        }
    ]


def default_admin_key():
    return [
        {
            "managementURL": tenant.MANAGEMENT_URL,
            "userId": f"{tenant.TENANT}-admin",
            "apiKey": "sk-admin-" + secrets.token_urlsafe(24),
        }
    ]


def default_access():
    return [{"sourceRanges": [], "revision": "1", "publicPaths": list(PUBLIC_PATHS)}]


def _single(request, name):
    record = state_of(request).store.single(name)
    if record is None:
        raise ApiFailure(404, f"the workspace has no {name.replace('-', ' ')}", code="not_found")
    return record


def next_revision(revision):
    try:
        return str(int(revision) + 1)
    except (TypeError, ValueError):
        return secrets.token_hex(4)


def caller_allowed(ranges, caller):
    if not ranges:
        return True
    try:
        address = ipaddress.ip_address(caller)
    except ValueError:
        return False
    return any(address in ipaddress.ip_network(r, strict=False) for r in ranges)


def _with_caller(access, request):
    caller = request.remote or ""
    return {
        **access,
        "caller": caller,
        "callerAllowed": caller_allowed(access.get("sourceRanges", []), caller),
    }


def _range_problems(ranges):
    if not isinstance(ranges, list):
        return [required_detail("sourceRanges")]
    problems = []
    for index, text in enumerate(ranges):
        try:
            ipaddress.ip_network(text, strict=False)
        except (TypeError, ValueError):
            message = f"{text!r} is not a CIDR prefix"
            problems.append(invalid_detail(f"sourceRanges[{index}]", message))
    return problems


async def get_info(request):
    return json_reply(_single(request, INFO))


async def get_admin_key(request):
    return json_reply(_single(request, ADMIN_KEY))


async def get_access(request):
    return json_reply(_with_caller(_single(request, ACCESS), request))


async def set_access(request):
    store = state_of(request).store
    current = _single(request, ACCESS)
    body = await read_json_object(request)
    if body.get("revision") != current.get("revision"):
        raise conflict(
            f"the allowlist changed since revision {body.get('revision') or '(none)'}; "
            f"read it again (now at revision {current.get('revision')})",
        )
    problems = _range_problems(body.get("sourceRanges"))
    if problems:
        raise bad_request("invalid allowlist", details=problems)
    changed = {
        "sourceRanges": body["sourceRanges"],
        "revision": next_revision(current.get("revision")),
        "publicPaths": current.get("publicPaths", []),
    }
    store.set_document(ACCESS, [changed])
    return json_reply(_with_caller(changed, request))


def register(app):
    store = app_state(app).store
    store.define_document(INFO, default_info)
    store.define_document(ADMIN_KEY, default_admin_key)
    store.define_document(ACCESS, default_access)
    router = app.router
    router.add_get("/v1/workspace", get_info)
    router.add_get("/v1/workspace/admin-key", get_admin_key)
    router.add_get("/v1/workspace/access", get_access)
    router.add_put("/v1/workspace/access", set_access)
