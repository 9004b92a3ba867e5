"""A real S3 server on loopback for the datastore tests and the demo.

s3rver (from the npm registry, pinned by package-lock.json beside this file) serves the S3
protocol; it does not verify SigV4 signatures, so sigv4_gate.py stands in front of it and
refuses every request whose signature botocore's signer does not reproduce. Clients get the
gate's URL and a fresh random key pair; the tests may read and write buckets behind the gate
directly (`Bucket.objects`, `get`, `put`).

As a program it starts both, optionally makes an emulator hand them out as the tenant's
datastore, prints the datastore as JSON and runs until SIGINT or SIGTERM:

    /usr/bin/python3 tests/s3/s3_stand_in.py [--emulator http://127.0.0.1:PORT]
"""
import argparse
import json
import os
import secrets
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
S3RVER = os.path.join(HERE, "node_modules", "s3rver", "bin", "s3rver.js")
GATE = os.path.join(HERE, "sigv4_gate.py")
PYTHON = "/usr/bin/python3"
START_TIMEOUT = 30.0

# Everything here is on loopback: never go through a proxy from the environment.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def node_missing_reason():
    """Why the stand-in cannot run here, or None."""
    if shutil.which("node") is None:
        return "node is not installed: the S3 test server (s3rver) runs on Node.js"
    if shutil.which("npm") is None and not os.path.exists(S3RVER):
        return "npm is not installed: it installs the S3 test server (s3rver)"
    return None


def install_s3rver():
    """Installs s3rver from the committed lock file unless it is there already."""
    if os.path.exists(S3RVER):
        return
    subprocess.run(
        ["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"],
        cwd=HERE, check=True, stdin=subprocess.DEVNULL,
    )


def _wait_for_line(process, path, pattern, name):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        with open(path, errors="replace") as f:
            for line in f:
                if pattern in line and line.endswith("\n"):
                    return line.strip()
        if process.poll() is not None:
            break
        time.sleep(0.02)
    with open(path, errors="replace") as f:
        raise RuntimeError(f"{name} did not start:\n{f.read()}")


def _stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class S3StandIn:
    """s3rver with the signature gate in front of it; stop() ends both."""

    def __init__(self, work_dir=None, bucket="tenant-data", region="us-east-1", gate=True,
                 tls_authority=None):
        """Without the gate (for benchmarks) clients talk to s3rver directly, with the key pair
        of s3rver's built-in test account, the only one it knows. With `tls_authority` (a
        folder of the emulator's tls.authority) the gate serves HTTPS under that authority."""
        self.tls_authority = tls_authority
        self._opener = _opener
        if tls_authority:
            context = ssl.create_default_context(cafile=os.path.join(tls_authority, "ca.pem"))
            self._opener = urllib.request.build_opener(
                urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=context))
        self._own_dir = work_dir is None
        self.work_dir = work_dir or tempfile.mkdtemp(prefix="vantor-s3-")
        self.bucket_name = bucket
        self.region = region
        self._server = self._gate = None
        try:
            self.direct_url = self._start_s3rver()
            if gate:
                self.access_key = "VT" + secrets.token_hex(8).upper()
                self.secret_key = secrets.token_urlsafe(30)
                self.endpoint = self._start_gate()
            else:
                self.access_key = self.secret_key = "S3RVER"
                self.endpoint = self.direct_url
        except BaseException:
            self.stop()
            raise

    def _start_s3rver(self):
        data = os.path.join(self.work_dir, "s3rver-data")
        os.makedirs(data, exist_ok=True)
        log = os.path.join(self.work_dir, "s3rver.log")
        # s3rver encrypts ListObjectsV2 continuation tokens with DES, which OpenSSL 3 keeps in
        # its legacy provider.
        command = [
            "node", "--openssl-legacy-provider", S3RVER, "--directory", data,
            "--address", "127.0.0.1", "--port", "0",
            "--configure-bucket", self.bucket_name, "--allow-mismatched-signatures",
            "--no-vhost-buckets",
        ]
        with open(log, "wb") as out:
            self._server = subprocess.Popen(
                command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL
            )
        line = _wait_for_line(self._server, log, "listening on", "s3rver")
        return "http://" + line.rsplit(" ", 1)[1]

    def _start_gate(self):
        log = os.path.join(self.work_dir, "gate.log")
        command = [
            PYTHON, GATE, "--upstream=" + self.direct_url, "--access-key=" + self.access_key,
            # A generated key may start with "-"; the joined form keeps it a value.
            "--secret-key=" + self.secret_key, "--region=" + self.region,
        ]
        if self.tls_authority:
            command.append("--tls-authority=" + self.tls_authority)
        with open(log, "wb") as out:
            self._gate = subprocess.Popen(
                command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL
            )
        line = _wait_for_line(self._gate, log, "listening http", "the SigV4 gate")
        return line.split(" ", 1)[1]

    def log(self):
        parts = []
        for name in ("gate.log", "s3rver.log"):
            path = os.path.join(self.work_dir, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    parts.append(f"--- {name}\n{f.read()}")
        return "\n".join(parts)

    def gate_lines(self, word):
        """The gate's log lines with `word` ("passed" or "refused")."""
        with open(os.path.join(self.work_dir, "gate.log"), errors="replace") as f:
            return [line.rstrip("\n") for line in f if f" {word} " in line]

    def _control(self, path, body=None):
        """A test control of the gate (see sigv4_gate.py)."""
        request = urllib.request.Request(
            self.endpoint + "/_gate/" + path, method="POST" if body is not None else "GET",
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"},
        )
        with self._opener.open(request, timeout=10) as reply:
            return json.loads(reply.read())

    def inject_fault(self, method, param, value, status=500, times=1):
        """Answers the next `times` requests of `method` whose query has param=value with an S3
        error of `status` (the gate's log shows each as "injected")."""
        self._control("faults", {"method": method, "param": param, "value": value,
                                 "status": status, "times": times})

    def multipart_uploads(self):
        """{"open"|"completed"|"aborted": {upload ID: "bucket/key"}} as the gate saw them."""
        return self._control("uploads")

    def bucket(self, name=None):
        """The configured bucket, or a bucket of that name (made when missing)."""
        if name is not None and name != self.bucket_name:
            request = urllib.request.Request(f"{self.direct_url}/{name}", method="PUT")
            try:
                with _opener.open(request, timeout=30):
                    pass
            except urllib.error.HTTPError as exc:
                if exc.code != 409:  # 409: the bucket exists already
                    raise
        return Bucket(self, name or self.bucket_name)

    def stop(self):
        _stop(self._gate)
        _stop(self._server)
        if self._own_dir:
            shutil.rmtree(self.work_dir, ignore_errors=True)


class Bucket:
    """One bucket of the stand-in: what a datastore record hands out, and direct access to its
    objects (behind the gate) for setting up and checking tests."""

    def __init__(self, stand_in, name):
        self.stand_in = stand_in
        self.name = name

    def datastore_info(self, region=None, secret_key=None):
        """The record GET /v1/datastore hands out for this bucket."""
        return {
            "endpoint": self.stand_in.endpoint,
            "bucket": self.name,
            "region": self.stand_in.region if region is None else region,
            "accessKey": self.stand_in.access_key,
            "secretKey": secret_key or self.stand_in.secret_key,
        }

    def _direct(self, method, key="", query=None, data=None):
        url = f"{self.stand_in.direct_url}/{self.name}"
        if key:
            url += "/" + urllib.parse.quote(key, safe="/~")
        if query:
            url += "?" + urllib.parse.urlencode(query)
        request = urllib.request.Request(url, data=data, method=method)
        with _opener.open(request, timeout=30) as reply:
            return reply.read()

    def objects(self, prefix=""):
        """{key: (size, ETag without quotes)} of every object under the prefix."""
        found, token = {}, None
        while True:
            query = {"list-type": "2", "prefix": prefix}
            if token:
                query["continuation-token"] = token
            root = ElementTree.fromstring(self._direct("GET", query=query))
            # Elements are matched in any namespace (s3rver's differs from AWS's).
            for item in root.findall("{*}Contents"):
                key = item.findtext("{*}Key")
                size = int(item.findtext("{*}Size"))
                found[key] = (size, item.findtext("{*}ETag").strip('"'))
            token = root.findtext("{*}NextContinuationToken")
            if root.findtext("{*}IsTruncated") != "true" or not token:
                return found

    def get(self, key):
        return self._direct("GET", key)

    def put(self, key, data):
        self._direct("PUT", key, data=data)


def _seed_emulator(emulator_url, info):
    body = json.dumps({"collection": "datastore", "items": [info]}).encode()
    request = urllib.request.Request(
        emulator_url.rstrip("/") + "/_emulator/seed", data=body, method="POST",
        headers={"Content-Type": "application/json"},
    )
    with _opener.open(request, timeout=10):
        pass


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--emulator", help="emulator URL whose /v1/datastore should point here")
    parser.add_argument("--bucket", default="tenant-data")
    args = parser.parse_args(argv)
    reason = node_missing_reason()
    if reason:
        print(f"s3-stand-in: {reason}", file=sys.stderr)
        return 1
    install_s3rver()
    stand_in = S3StandIn(bucket=args.bucket)
    stopping = []
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: stopping.append(True))
    try:
        info = stand_in.bucket().datastore_info()
        if args.emulator:
            _seed_emulator(args.emulator, info)
        print(json.dumps(info), flush=True)
        while not stopping:
            time.sleep(0.2)
    finally:
        stand_in.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
