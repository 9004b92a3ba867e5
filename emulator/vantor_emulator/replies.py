"""Reply helpers shared by every resource module."""
import json

from aiohttp import web


class ApiFailure(Exception):
    """An error reply: raised by handlers and the store, turned into a JSON body by a middleware."""

    def __init__(self, status, message, code="", details=None, extra=None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.code = code
        self.details = details or []
        self.extra = extra or {}

    def body(self):
        body = {"error": self.message}
        if self.code:
            body["code"] = self.code
        if self.details:
            body["details"] = self.details
        body.update(self.extra)
        return body


def not_found(what, name):
    return ApiFailure(404, f'{what} "{name}" not found', code="not_found")


def bad_request(message, details=None):
    return ApiFailure(400, message, code="invalid", details=details)


def conflict(message, code="conflict", extra=None):
    return ApiFailure(409, message, code=code, extra=extra)


def method_not_allowed(method, path):
    return ApiFailure(405, f"{method} is not supported on {path}", code="method_not_allowed")


def json_reply(value, status=200, headers=None):
    return web.Response(
        status=status,
        text=json.dumps(value),
        content_type="application/json",
        headers=headers,
    )


def error_reply(failure):
    return json_reply(failure.body(), status=failure.status)


def no_content():
    return web.Response(status=204)


async def read_json_object(request):
    """The request body as a JSON object, or a 400 failure."""
    raw = await request.read()
    if not raw:
        raise bad_request("request body is empty")
    try:
        value = json.loads(raw)
    except ValueError as exc:
        raise bad_request(f"request body is not JSON: {exc}")
    if not isinstance(value, dict):
        raise bad_request("request body must be a JSON object")
    return value


def omit_empty(record, *keys):
    """Drops the keys whose value is empty (the API leaves such keys out of its records)."""
    for key in keys:
        if record.get(key) in (None, "", 0, False, [], {}):
            record.pop(key, None)
    return record


def query_flag(request, name):
    return request.query.get(name, "").lower() in ("true", "1")
