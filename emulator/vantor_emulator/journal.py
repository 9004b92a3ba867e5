"""The request journal: every API request as it arrived, with the status it got."""
import itertools
import json
import time


class Journal:
    def __init__(self):
        self._entries = []
        self._seq = itertools.count(1)

    def record(self, request, body, request_id):
        """Adds an entry for a request whose reply is not known yet; returns it for completion."""
        try:
            parsed = json.loads(body) if body else None
        except ValueError:
            parsed = None
        entry = {
            "seq": next(self._seq),
            "time": time.time(),
            "method": request.method,
            "path": request.path,
            "rawPath": request.rel_url.raw_path,
            "query": request.rel_url.raw_query_string,
            "headers": [[name, value] for name, value in request.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
            "json": parsed,
            "requestId": request_id,
            "status": None,
            # The client's address and port: requests sharing it came over one connection.
            "connection": "{}:{}".format(*(request.transport.get_extra_info("peername") or ("", "")))
            if request.transport else "",
        }
        self._entries.append(entry)
        return entry

    def clear(self):
        self._entries.clear()

    def select(self, method=None, path=None, path_prefix=None):
        return [
            e
            for e in self._entries
            if (method is None or e["method"] == method.upper())
            and (path is None or path in (e["path"], e["rawPath"]))
            and (path_prefix is None or e["path"].startswith(path_prefix))
        ]
