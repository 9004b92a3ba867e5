"""A signature-checking gate in front of an S3 server that does not check SigV4 itself.

Every request must carry an AWS Signature Version 4 Authorization header for the gate's key
pair. The gate recomputes the expected header with botocore's own S3 signer (an implementation
we did not write) from the request as it arrived: the canonical URI and query are rebuilt from
the decoded path and parameters, so a client that encodes differently from AWS is refused too.
A mismatch is answered with 403 SignatureDoesNotMatch and never reaches the server; so is a
body whose SHA-256 differs from a declared X-Amz-Content-Sha256. Accepted requests are passed
on unchanged, except that the Authorization header is dropped (the server behind knows nothing
of the gate's keys).

    /usr/bin/python3 sigv4_gate.py --upstream http://127.0.0.1:PORT --access-key AK \
        --secret-key SK [--region us-east-1] [--port 0]

Multipart uploads: the gate records every upload it sees started, completed or aborted, and
answers AbortMultipartUpload (DELETE ?uploadId=ID) itself, since s3rver does not implement it.

Test controls (unsigned, under /_gate/, a path no bucket name can take):
    POST /_gate/faults  {"method": "PUT", "param": "partNumber", "value": "2", "status": 500,
                         "times": 1}
        answers the next `times` signed requests with that method and query parameter value
        with an S3 error of `status` instead of passing them on;
    GET /_gate/uploads  {"open": {ID: "BUCKET/KEY"}, "completed": {...}, "aborted": {...}}.

With --tls-authority DIR it serves HTTPS under a certificate issued by the authority kept in
DIR (the emulator's tls.py makes it). Prints "listening http[s]://127.0.0.1:PORT" as its first
line. Every decision is logged to
standard error.
"""
import argparse
import asyncio
import hashlib
import json
import logging
import os
import re
import signal
import sys
import xml.etree.ElementTree as ElementTree
from urllib.parse import parse_qsl, quote, unquote

from aiohttp import ClientSession, ClientTimeout, web
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from yarl import URL

HOST = "127.0.0.1"
UNSIGNED = "UNSIGNED-PAYLOAD"
AUTH_PATTERN = re.compile(
    r"^AWS4-HMAC-SHA256 Credential=(?P<key>[^/]+)/(?P<date>\d{8})/(?P<region>[^/]+)"
    r"/s3/aws4_request,"
    r" SignedHeaders=(?P<signed>[a-z0-9;-]+), Signature=(?P<signature>[0-9a-f]{64})$"
)
# Hop-by-hop fields and those the proxy's own client sets.
NOT_FORWARDED = {"host", "authorization", "connection", "keep-alive", "transfer-encoding", "expect"}
NOT_RETURNED = {"connection", "keep-alive", "transfer-encoding", "content-encoding"}

log = logging.getLogger("sigv4-gate")


def s3_error(status, code, message):
    body = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f"<Error><Code>{code}</Code><Message>{message}</Message></Error>"
    )
    return web.Response(status=status, text=body, content_type="application/xml")


def expected_authorization(request, body, access_key, secret_key, region, signed_names):
    """The Authorization header botocore writes for this request with the gate's keys."""
    # AWS's canonical forms, rebuilt from the decoded request: path segments and parameters are
    # encoded again the way AWS specifies (unreserved characters and, in the path, "/" kept).
    path = quote(unquote(request.raw_path.split("?", 1)[0]), safe="/~")
    params = parse_qsl(request.query_string, keep_blank_values=True)
    headers = {name: request.headers.get(name, "") for name in signed_names}
    aws_request = AWSRequest(
        method=request.method,
        url=f"http://{request.headers.get('Host', '')}{path}",
        params=params,
        headers=headers,
        data=body,
    )
    aws_request.context["timestamp"] = request.headers.get("X-Amz-Date", "")
    signer = S3SigV4Auth(Credentials(access_key, secret_key), "s3", region)
    canonical = signer.canonical_request(aws_request)
    signature = signer.signature(signer.string_to_sign(aws_request, canonical), aws_request)
    header = (
        f"AWS4-HMAC-SHA256 Credential={signer.scope(aws_request)}, "
        f"SignedHeaders={signer.signed_headers(signer.headers_to_sign(aws_request))}, "
        f"Signature={signature}"
    )
    return header, canonical


def check(request, body, args):
    """None when the request is signed correctly, else the refusal."""
    authorization = request.headers.get("Authorization", "")
    match = AUTH_PATTERN.match(authorization)
    if not match:
        return s3_error(403, "AccessDenied", "missing or malformed SigV4 Authorization header")
    if match["key"] != args.access_key:
        return s3_error(403, "InvalidAccessKeyId", "unknown access key")
    signed = match["signed"].split(";")
    for required in ("host", "x-amz-content-sha256", "x-amz-date"):
        if required not in signed:
            return s3_error(403, "AccessDenied", f"{required} is not signed")
    declared = request.headers.get("X-Amz-Content-Sha256", "")
    if declared != UNSIGNED and declared != hashlib.sha256(body).hexdigest():
        return s3_error(400, "XAmzContentSHA256Mismatch", "the body does not match its hash")
    want, canonical = expected_authorization(
        request, body, args.access_key, args.secret_key, args.region, signed
    )
    if authorization != want:
        log.warning("refused %s %s\n  got:  %s\n  want: %s\n  canonical request:\n%s",
                    request.method, request.raw_path, authorization, want, canonical)
        return s3_error(403, "SignatureDoesNotMatch", "The request signature we calculated does "
                        "not match the signature you provided.")
    return None


class Faults:
    """Injected errors: each rule answers a number of matching requests with an S3 error."""

    def __init__(self):
        self.rules = []

    def add(self, rule):
        self.rules.append({
            "method": rule["method"].upper(), "param": rule["param"], "value": str(rule["value"]),
            "status": int(rule.get("status", 500)), "times": int(rule.get("times", 1)),
        })

    def take(self, request):
        """The status to answer `request` with, or None."""
        for rule in self.rules:
            if (rule["times"] > 0 and request.method == rule["method"]
                    and request.query.get(rule["param"]) == rule["value"]):
                rule["times"] -= 1
                return rule["status"]
        return None


class Uploads:
    """The multipart uploads seen through the gate, by upload ID."""

    def __init__(self):
        self.open, self.completed, self.aborted = {}, {}, {}

    def started(self, key, reply_body):
        root = ElementTree.fromstring(reply_body)
        upload_id = root.findtext("{*}UploadId")
        if upload_id:
            self.open[upload_id] = key

    def completed_ok(self, upload_id, reply_body):
        if upload_id in self.open and b"<Error>" not in reply_body:
            self.completed[upload_id] = self.open.pop(upload_id)

    def abort(self, upload_id):
        """True when the upload was open."""
        if upload_id not in self.open:
            return False
        self.aborted[upload_id] = self.open.pop(upload_id)
        return True

    def as_json(self):
        return {"open": self.open, "completed": self.completed, "aborted": self.aborted}


def object_name(request):
    """"bucket/key" of a path-style object request."""
    return unquote(request.raw_path.split("?", 1)[0]).lstrip("/")


def make_app(args):
    app = web.Application(client_max_size=1 << 30)
    state = {}
    faults = Faults()
    uploads = Uploads()

    async def add_fault(request):
        faults.add(await request.json())
        return web.json_response({"ok": True})

    async def list_uploads(request):
        return web.json_response(uploads.as_json())

    async def start(app):
        state["session"] = ClientSession(
            timeout=ClientTimeout(total=600), auto_decompress=False
        )

    async def stop(app):
        await state["session"].close()

    async def gate(request):
        body = await request.read()
        refusal = check(request, body, args)
        if refusal is not None:
            return refusal
        injected = faults.take(request)
        if injected is not None:
            log.info("injected %d %s %s", injected, request.method, request.raw_path)
            return s3_error(injected, "InternalError" if injected >= 500 else "InvalidRequest",
                            "injected by the test")
        if request.method == "DELETE" and "uploadId" in request.query:
            # s3rver has no AbortMultipartUpload: the gate stands in for it.
            upload_id = request.query["uploadId"]
            if not uploads.abort(upload_id):
                return s3_error(404, "NoSuchUpload", "The specified upload does not exist.")
            log.info("aborted upload %s of %s", upload_id, object_name(request))
            return web.Response(status=204)
        log.info("passed %s %s", request.method, request.raw_path)
        headers = {k: v for k, v in request.headers.items() if k.lower() not in NOT_FORWARDED}
        url = URL(args.upstream + request.raw_path, encoded=True)
        async with state["session"].request(
            request.method, url, headers=headers, data=body if body else None,
            allow_redirects=False,
        ) as upstream:
            payload = await upstream.read()
            if request.method == "POST" and upstream.status == 200:
                if "uploads" in request.query:
                    uploads.started(object_name(request), payload)
                elif "uploadId" in request.query:
                    uploads.completed_ok(request.query["uploadId"], payload)
            reply = web.StreamResponse(status=upstream.status)
            for name, value in upstream.headers.items():
                if name.lower() not in NOT_RETURNED:
                    reply.headers.add(name, value)
            await reply.prepare(request)
            if request.method != "HEAD":
                await reply.write(payload)
            await reply.write_eof()
            return reply

    app.on_startup.append(start)
    app.on_cleanup.append(stop)
    app.router.add_post("/_gate/faults", add_fault)
    app.router.add_get("/_gate/uploads", list_uploads)
    app.router.add_route("*", "/{tail:.*}", gate)
    return app


def _tls_context(authority_dir):
    """A server context under a certificate of the given authority, or None for plain http."""
    if not authority_dir:
        return None
    import tempfile

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "emulator"))
    from vantor_emulator import tls

    return tls.server_context(tls.issue(tempfile.mkdtemp(prefix="vantor-gate-tls-"), authority_dir=authority_dir))


async def serve(args):
    runner = web.AppRunner(make_app(args), access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, HOST, args.port, ssl_context=_tls_context(args.tls_authority))
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    scheme = "https" if args.tls_authority else "http"
    print(f"listening {scheme}://{HOST}:{port}", flush=True)
    done = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, done.set)
    await done.wait()
    await runner.cleanup()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--upstream", required=True, help="the S3 server's URL")
    parser.add_argument("--access-key", required=True)
    parser.add_argument("--secret-key", required=True)
    parser.add_argument("--region", default="us-east-1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-authority", default="", help="serve HTTPS, issued by this authority")
    args = parser.parse_args(argv)
    args.upstream = args.upstream.rstrip("/")
    logging.basicConfig(stream=sys.stderr, level=logging.INFO, format="%(asctime)s %(message)s")
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
