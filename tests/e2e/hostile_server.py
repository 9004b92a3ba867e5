"""A misbehaving loopback server: each connection is handed raw to a test's handler.

The emulator answers like a well-behaved platform; this server answers however a test says,
byte by byte, so the client can be shown a reply no honest server sends (headers that never
come, bodies without end, nesting without bottom, escape sequences in every field).

    server = HostileServer(handler)   # handler(conn: HostileConnection) per connection
    server.url                        # "http://127.0.0.1:PORT"
    server.requests                   # every request head read so far (HostileRequest)
    server.connections                # the number of connections accepted
    server.close()

Helpers build the usual replies: `http_reply(status, body, headers)`, `json_reply(value)`,
`chunked_head(status, headers)` + `chunk(data)` for endless streams.
"""
import json
import socket
import threading


class HostileRequest:
    def __init__(self, head, body):
        lines = head.decode("latin-1").split("\r\n")
        self.method, self.target, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
        self.path = self.target.split("?", 1)[0]
        self.query = self.target.split("?", 1)[1] if "?" in self.target else ""
        self.headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                self.headers[name.strip().lower()] = value.strip()
        self.body = body

    def header(self, name):
        return self.headers.get(name.lower())

    def __repr__(self):
        return f"{self.method} {self.target}"


class HostileConnection:
    """One accepted connection: read requests, send whatever bytes the test wants."""

    def __init__(self, sock, server):
        self.sock = sock
        self.server = server
        self._buffer = b""

    def read_request(self, timeout=10):
        """Reads one request head and its Content-Length body; None when the peer closed."""
        self.sock.settimeout(timeout)
        try:
            while b"\r\n\r\n" not in self._buffer:
                data = self.sock.recv(65536)
                if not data:
                    return None
                self._buffer += data
            head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
            request = HostileRequest(head, b"")
            length = int(request.header("content-length") or 0)
            body = bytearray(self._buffer)  # grows in place: bodies of many MiB stay quick
            while len(body) < length:
                data = self.sock.recv(1 << 20)
                if not data:
                    break
                body += data
            request.body, self._buffer = bytes(body[:length]), bytes(body[length:])
        except (OSError, ValueError):
            return None
        self.server.requests.append(request)
        return request

    def send(self, data):
        """Sends bytes; False once the peer has gone (a test may then stop sending)."""
        if isinstance(data, str):
            data = data.encode()
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def closed(self):
        return self.server.stopping.is_set()


class HostileServer:
    def __init__(self, handler):
        self.handler = handler
        self.requests = []
        self.connections = 0
        self.stopping = threading.Event()
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}"
        self._sockets = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self.stopping.is_set():
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            self.connections += 1
            self._sockets.append(sock)
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, sock):
        try:
            self.handler(HostileConnection(sock, self))
        except OSError:
            pass
        finally:
            try:
                sock.close()
            except OSError:
                pass

    def close(self):
        self.stopping.set()
        try:
            self._listener.close()
        except OSError:
            pass
        for sock in self._sockets:
            try:
                sock.shutdown(socket.SHUT_RDWR)
                sock.close()
            except OSError:
                pass


def http_reply(status=200, body=b"", headers=None, content_type="application/json"):
    """A whole HTTP/1.1 reply with Content-Length; the connection stays open."""
    if isinstance(body, str):
        body = body.encode()
    reasons = {200: "OK", 201: "Created", 400: "Bad Request", 404: "Not Found",
               500: "Internal Server Error", 101: "Switching Protocols"}
    lines = [f"HTTP/1.1 {status} {reasons.get(status, 'Status')}"]
    all_headers = {"Content-Type": content_type, "Content-Length": str(len(body)),
                   "X-Vantor-Version": "v0.57.0", **(headers or {})}
    lines += [f"{name}: {value}" for name, value in all_headers.items() if value is not None]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def json_reply(value, status=200, headers=None):
    body = value if isinstance(value, (bytes, str)) else json.dumps(value)
    return http_reply(status, body, headers)


def chunked_head(status=200, headers=None, content_type="text/plain"):
    """The head of a chunked reply; follow it with chunk(data) calls."""
    lines = [f"HTTP/1.1 {status} OK", f"Content-Type: {content_type}",
             "Transfer-Encoding: chunked", "X-Vantor-Version: v0.57.0"]
    lines += [f"{name}: {value}" for name, value in (headers or {}).items()]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def chunk(data):
    if isinstance(data, str):
        data = data.encode()
    return f"{len(data):x}\r\n".encode() + data + b"\r\n"


def version_reply():
    return json_reply({"version": "v0.57.0", "apiVersion": "v1"})


def serve_routes(routes, default=None):
    """A handler that answers each request by path: routes[path](conn, request) sends the reply.

    Requests without a route get `default(conn, request)`, else a 404 JSON error. The version
    probe (/v1/version) answers a plain version unless routed.
    """

    def handler(conn):
        while True:
            request = conn.read_request()
            if request is None:
                return
            route = routes.get(request.path) or default
            if route is not None:
                if route(conn, request) is False:
                    return
            elif request.path == "/v1/version":
                conn.send(version_reply())
            else:
                conn.send(json_reply({"error": "not found"}, status=404))

    return handler
