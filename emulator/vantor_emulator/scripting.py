"""Scripted replies: a queue of canned replies per route, consumed in order.

A reply is {"status": 503, "body": <JSON value or text>, "headers": {...}, "delay": 0.5} or
{"drop": true} (the connection is closed without a reply). A header set to null is left out of
the reply, even the ones every reply normally carries.
"""
import asyncio
import json

from aiohttp import web

from vantor_emulator.replies import bad_request


class _Script:
    def __init__(self, method, path, query, replies):
        self.method = method
        self.path = path
        self.query = query
        self.replies = list(replies)

    def matches(self, request):
        return (
            self.replies
            and self.method in ("*", request.method)
            and self.path in (request.path, request.rel_url.raw_path)
            and all(request.query.get(k) == v for k, v in self.query.items())
        )


def _check_reply(reply):
    if not isinstance(reply, dict):
        raise bad_request(f"a scripted reply must be an object, got {reply!r}")
    unknown = set(reply) - {"status", "body", "headers", "delay", "drop"}
    if unknown:
        raise bad_request(f"unknown keys in scripted reply: {sorted(unknown)}")


class ScriptBook:
    def __init__(self):
        self._scripts = []

    def add(self, script):
        method = str(script.get("method", "GET")).upper()
        path = script.get("path")
        if not isinstance(path, str) or not path.startswith("/"):
            raise bad_request("a script needs a path beginning with /")
        replies = script.get("replies")
        if not isinstance(replies, list) or not replies:
            raise bad_request("a script needs a non-empty list of replies")
        for reply in replies:
            _check_reply(reply)
        self._scripts.append(_Script(method, path, dict(script.get("query") or {}), replies))

    def clear(self):
        self._scripts.clear()

    def pending(self):
        return [
            {"method": s.method, "path": s.path, "query": s.query, "replies": s.replies}
            for s in self._scripts
            if s.replies
        ]

    def take(self, request):
        """The next scripted reply for this request, or None when no script applies."""
        for script in self._scripts:
            if script.matches(request):
                return script.replies.pop(0)
        return None


async def play(reply, request):
    """Turns a scripted reply into a response (or drops the connection)."""
    await asyncio.sleep(float(reply.get("delay") or 0))
    if reply.get("drop"):
        # The response below is never written: aiohttp notices the closed transport.
        request["dropped"] = True
        request.transport.close()
        return web.Response(status=502)
    body = reply.get("body")
    headers = reply.get("headers") or {}
    status = reply.get("status", 200)
    if isinstance(body, str):
        response = web.Response(status=status, text=body, content_type="text/plain")
    elif body is None:
        response = web.Response(status=status)
    else:
        text = json.dumps(body)
        response = web.Response(status=status, text=text, content_type="application/json")
    for name, value in headers.items():
        if value is None:
            request.setdefault("suppressed_headers", set()).add(name.lower())
        else:
            response.headers[name] = str(value)
    return response
