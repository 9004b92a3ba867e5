"""Runs the platform emulator as a child process and talks to its control API."""
import json
import os
import ssl
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

import tls_switch

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMULATOR_ENTRY = os.path.join(REPO, "emulator", "run.py")
PYTHON = "/usr/bin/python3"
START_TIMEOUT = 15.0

# The control API is on loopback: never go through a proxy from the environment.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class RecordedRequest:
    """One entry of the emulator's request journal."""

    def __init__(self, entry):
        self.entry = entry
        self.method = entry["method"]
        self.path = entry["path"]
        self.raw_path = entry["rawPath"]
        self.query = entry["query"]
        self.body = entry["body"]
        self.json = entry["json"]
        self.status = entry["status"]
        self.request_id = entry["requestId"]
        # The client's address:port; requests sharing it came over one connection.
        self.connection = entry.get("connection", "")

    @property
    def params(self):
        return urllib.parse.parse_qs(self.query, keep_blank_values=True)

    def header(self, name):
        """The value of a header (case-insensitive), or None when it was not sent."""
        values = self.headers(name)
        return values[0] if values else None

    def headers(self, name):
        return [v for n, v in self.entry["headers"] if n.lower() == name.lower()]

    def __repr__(self):
        query = f"?{self.query}" if self.query else ""
        return f"<{self.method} {self.raw_path}{query} -> {self.status}>"


class EmulatorProcess:
    def __init__(self, log_dir, token="", version=None, env=None, extra_args=()):
        """`env` replaces the process environment (what exec sessions' commands see);
        `extra_args` go to the emulator's command line (e.g. ["--tls"]). Under --tls,
        `ca_file` is the certificate authority's file, else None."""
        self.log_dir = log_dir
        self.stdout_path = os.path.join(log_dir, "emulator.stdout")
        self.stderr_path = os.path.join(log_dir, "emulator.stderr")
        command = [PYTHON, EMULATOR_ENTRY, "--port", "0"]
        if token:
            command += ["--token", token]
        if version:
            command += ["--version", version]
        command += list(extra_args)
        self.token = token
        self.version = version
        self._log_marks = (0, 0)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self._process = subprocess.Popen(
                command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env
            )
        # "listening URL" or, under --tls, "listening URL certificate-authority PATH".
        words = self._wait_for_listening_line().split()
        self.url = words[0]
        self.ca_file = words[2] if len(words) > 2 and words[1] == "certificate-authority" else None
        self._opener = _opener
        if self.ca_file:
            # The tests' own control channel on loopback: it must also reach an emulator whose
            # certificate is wrong on purpose (expired, other host name).
            control = ssl.create_default_context(cafile=self.ca_file)
            control.check_hostname = False
            control.verify_mode = ssl.CERT_NONE
            tls = urllib.request.HTTPSHandler(context=control)
            self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), tls)

    def _wait_for_listening_line(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            with open(self.stdout_path) as out:
                first = out.readline()
            if first.endswith("\n") and first.startswith("listening "):
                return first.split(" ", 1)[1].strip()
            if self._process.poll() is not None:
                break
            time.sleep(0.02)
        self.stop()
        raise RuntimeError(f"the emulator did not start:\n{self.log()}")

    def alive(self):
        return self._process.poll() is None

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()

    def mark_log(self):
        """Starts the log that log() returns from here (a new test takes the process over)."""
        self._log_marks = tuple(os.path.getsize(p) for p in (self.stdout_path, self.stderr_path))

    def log(self):
        parts = []
        for path, mark in zip((self.stdout_path, self.stderr_path), self._log_marks):
            with open(path, "rb") as f:
                f.seek(mark)
                parts.append(f.read().decode("utf-8", errors="replace"))
        return "".join(parts)

    # Control API.

    def _control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + "/_emulator" + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with self._opener.open(request, timeout=10) as reply:
                raw = reply.read()
        except urllib.error.HTTPError as exc:
            raise RuntimeError(f"emulator control {method} {path}: {exc.code} {exc.read()!r}")
        return json.loads(raw) if raw else None

    def requests(self, method=None, path=None, path_prefix=None):
        """The journal of API requests, oldest first, optionally filtered."""
        filters = (("method", method), ("path", path), ("pathPrefix", path_prefix))
        query = {name: value for name, value in filters if value}
        suffix = "?" + urllib.parse.urlencode(query) if query else ""
        return [RecordedRequest(e) for e in self._control("GET", "/requests" + suffix)]

    def api_requests(self):
        """The requests under /v1/ but the version watch's probe, oldest first."""
        return [r for r in self.requests(path_prefix="/v1/") if r.path != "/v1/version"]

    def clear(self):
        self._control("DELETE", "/requests")

    def script(self, method, path, replies, query=None):
        """Queues replies for a route; each request takes the next one until they are used up."""
        script = {"method": method, "path": path, "replies": replies}
        if query:
            script["query"] = query
        self._control("POST", "/script", script)

    def seed(self, collection, items):
        self._control("POST", "/seed", {"collection": collection, "items": items})

    def items(self, collection):
        return self._control("GET", "/store/" + urllib.parse.quote(collection, safe=""))

    def set_version(self, version, api_version=None):
        body = {"version": version}
        if api_version is not None:
            body["apiVersion"] = api_version
        self._control("PUT", "/version", body)

    def reset(self):
        self._control("POST", "/reset")


class EmulatorPool:
    """Hands out emulators reset to a fresh start, reusing processes between tests.

    Starting a process costs far more than resetting one; a reset empties the store, the
    journal and the scripts and restores the version, so a test cannot tell the difference.
    """

    def __init__(self, make_log_dir):
        self._make_log_dir = make_log_dir
        self._idle = {}
        self._all = []

    def acquire(self, token="", version=None):
        idle = self._idle.setdefault((token, version), [])
        while idle:
            emulator = idle.pop()
            if emulator.alive():
                emulator.reset()
                emulator.mark_log()
                return emulator
            emulator.stop()
        emulator = EmulatorProcess(self._make_log_dir(), token=token, version=version,
                                   extra_args=tls_switch.server_args())
        self._all.append(emulator)
        return emulator

    def release(self, emulator):
        self._idle[(emulator.token, emulator.version)].append(emulator)

    def close(self):
        for emulator in self._all:
            emulator.stop()
